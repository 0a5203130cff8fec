#include "core/module_path.h"

#include <cstdio>
#include <cstring>

#include "core/trans_record.h"
#include "platform/platform.h"

char g_szModulePath[259 + 1];

void SetModulePath() {
    char full[260 + 1] = {0};
    const char* cut = nullptr;
    if (PlatformModuleFilePath(full, sizeof full)) cut = strrchr(full, kPathSep);
    if (cut == nullptr) {
        CopyField(g_szModulePath, ".");
        return;
    }
    CopyField(g_szModulePath, full, static_cast<size_t>(cut - full));
}

void FormatModuleFilePath(char* out, size_t size, const char* name) {
    snprintf(out, size, "%s%c%s", g_szModulePath, kPathSep, name);
}

void FormatLogFolder(char* out, size_t size) {
    snprintf(out, size, "%s%clog%c", g_szModulePath, kPathSep, kPathSep);
}
