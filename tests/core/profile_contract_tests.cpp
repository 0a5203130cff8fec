// One table of INI cases for the profile reads: our parser everywhere, and on Windows the
// system's own profile functions too, so that the table keeps proving that both agree.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "core/kept_settings_file.h"
#include "support/test_folder.h"

namespace {

// One way to read a settings file: text into a buffer of `size` (its length returned), and
// integers.
struct ProfileReader {
    const char* name;
    size_t (*text)(const char* section, const char* key, const char* def, char* out, size_t size,
                   const char* path);
    int (*number)(const char* section, const char* key, int def, const char* path);
};

// Each read as a call's first: the file read and parsed afresh.
size_t ParsedText(const char* section, const char* key, const char* def, char* out, size_t size,
                  const char* path) {
    KeptSettingsFile file;
    file.Load(path);
    return file.Profile().Text(section, key, def, out, size);
}

int ParsedInt(const char* section, const char* key, int def, const char* path) {
    KeptSettingsFile file;
    file.Load(path);
    return file.Profile().Int(section, key, def);
}

#ifdef _WIN32
size_t SystemText(const char* section, const char* key, const char* def, char* out, size_t size,
                  const char* path) {
    return GetPrivateProfileStringA(section, key, def, out, static_cast<DWORD>(size), path);
}

// The system returns an unsigned number, so a stored -3 arrives as 4294967293; the cast turns it
// back into -3.
int SystemInt(const char* section, const char* key, int def, const char* path) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, path));
}
#endif

// Each contract test loops over this table, so a rule added to a test is checked against both
// readers on Windows and against the parser alone elsewhere.
const ProfileReader kReaders[] = {
    {"our parser", ParsedText, ParsedInt},
#ifdef _WIN32
    {"the system's profile functions", SystemText, SystemInt},
#endif
};

struct ProfileRow {
    const char* name;
    const char* file;  // nullptr: no file at all
    const char* section;
    const char* key;
    // DEF appears in no file of the table, so reading it back proves that the key was not found.
    const char* text;  // expected text with the default "DEF"
    // 77 tells a missing or empty value from one without leading digits, which reads as 0.
    int number;        // expected integer with the default 77
};

// Text and number are two views of one value and can differ. K=12abc keeps its text but reads as
// 12, and K=abc reads as 0. An empty value is found as text, yet gives the default number.
// Prefixes count in lower case only: 0x1F is 31, 0o17 is 15 and 0b101 is 5, while 0X1f stops at
// the X and gives 0. 4294967297 is 2 to the 32nd plus 1, so it wraps to 1.
const ProfileRow kRows[] = {
    {"plain value", "[S]\nK=abc\n", "S", "K", "abc", 0},
    {"integer", "[S]\nK=42\n", "S", "K", "42", 42},
    {"names ignore case", "[misinfo]\ncounter_no=5\n", "MISINFO", "COUNTER_NO", "5", 5},
    {"blanks around key and value", "[S]\n  K  =   v w  \n", "S", "K", "v w", 0},
    {"blank before the section", "  [S]\nK=1\n", "S", "K", "1", 1},
    {"CR LF line ends", "[S]\r\nK=9\r\n", "S", "K", "9", 9},
    {"no line end at the end", "[S]\nK=8", "S", "K", "8", 8},
    {"section with a blank in its name", "[Parameter Assign]\nPRINT_COM=COM3\n", "Parameter Assign",
     "PRINT_COM", "COM3", 0},
    {"double quotes stripped", "[S]\nK=\"a b\"\n", "S", "K", "a b", 0},
    {"single quotes stripped", "[S]\nK='x'\n", "S", "K", "x", 0},
    {"unmatched quote kept", "[S]\nK=\"x\n", "S", "K", "\"x", 0},
    {"first key of a name wins", "[S]\nK=1\nK=2\n", "S", "K", "1", 1},
    {"value with equals sign", "[S]\nK=a=b\n", "S", "K", "a=b", 0},
    {"leading number of the text", "[S]\nK=12abc\n", "S", "K", "12abc", 12},
    {"sign and blanks before the number", "[S]\nK= -3\n", "S", "K", "-3", -3},
    {"plus sign", "[S]\nK=+4\n", "S", "K", "+4", 4},
    {"no digits reads as zero", "[S]\nK=abc\n", "S", "K", "abc", 0},
    {"hexadecimal prefix", "[S]\nK=0x1F\n", "S", "K", "0x1F", 31},
    {"upper-case hexadecimal prefix is no prefix", "[S]\nK=0X1f\n", "S", "K", "0X1f", 0},
    {"upper-case octal prefix", "[S]\nK=0O17\n", "S", "K", "0O17", 0},
    {"upper-case binary prefix", "[S]\nK=0B101\n", "S", "K", "0B101", 0},
    {"blanks inside the section's brackets", "[ MISINFO ]\nK=6\n", "MISINFO", "K", "6", 6},
    {"blank before the closing bracket", "[Parameter Assign ]\nK=7\n", "Parameter Assign", "K", "7",
     7},
    {"octal prefix", "[S]\nK=0o17\n", "S", "K", "0o17", 15},
    {"binary prefix", "[S]\nK=0b101\n", "S", "K", "0b101", 5},
    {"leading zeros are decimal", "[S]\nK=010\n", "S", "K", "010", 10},
    {"negative hexadecimal", "[S]\nK=-0x10\n", "S", "K", "-0x10", -16},
    {"wraps past 32 bits", "[S]\nK=4294967297\n", "S", "K", "4294967297", 1},
    {"key in another section", "[A]\nK=1\n[S]\nJ=2\n", "S", "K", "DEF", 77},
    {"key before any section", "K=1\n[S]\nJ=2\n", "S", "K", "DEF", 77},
    {"empty value is an empty text but the default number", "[S]\nK=\n", "S", "K", "", 77},
    {"key without equals sign", "[S]\nK\n", "S", "K", "DEF", 77},
    {"missing section", "[A]\nK=1\n", "S", "K", "DEF", 77},
    {"empty file", "", "S", "K", "DEF", 77},
    {"missing file", nullptr, "S", "K", "DEF", 77},
    {"GBK text kept", "[S]\nK=\xC9\xCC\xBB\xA7\n", "S", "K", "\xC9\xCC\xBB\xA7", 0},
};

TEST(ProfileContract, ReadsFollowTheWindowsProfileRules) {
    for (const ProfileReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        for (const ProfileRow& row : kRows) {
            SCOPED_TRACE(row.name);
            // A new folder for each row keeps the previous row's file from being read, which
            // matters most for the row that expects no file at all.
            TestFolder folder;
            if (row.file != nullptr) folder.Write("t.ini", row.file);
            const std::string path = folder.File("t.ini");
            char text[64];
            reader.text(row.section, row.key, "DEF", text, sizeof text, path.c_str());
            EXPECT_EQ(std::string(text), row.text);
            // Read from the same file as the text, with a default that differs from each number
            // the table expects of a value that is present.
            EXPECT_EQ(reader.number(row.section, row.key, 77, path.c_str()), row.number);
        }
    }
}

TEST(ProfileContract, TextIsCutToTheBuffer) {
    for (const ProfileReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        TestFolder folder;
        folder.Write("t.ini", "[S]\nK=abcdefgh\n");
        // Room for four characters and the NUL: abcdefgh is cut to abcd, and the length returned
        // is the 4 characters copied, not the 8 in the file.
        char text[5];
        const size_t length =
            reader.text("S", "K", "", text, sizeof text, folder.File("t.ini").c_str());
        EXPECT_STREQ(text, "abcd");
        EXPECT_EQ(length, 4u);
    }
}

TEST(ProfileContract, ChangedFileIsReadAgain) {
    for (const ProfileReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        TestFolder folder;
        const std::string path = folder.File("t.ini");
        folder.Write("t.ini", "[S]\nK=1\n");
        EXPECT_EQ(reader.number("S", "K", 0, path.c_str()), 1);
        folder.Write("t.ini", "[S]\nK=22\n");
        // A reader that kept its first result would still answer 1 here. The path is the same on
        // purpose, since a cache would most likely go by it.
        EXPECT_EQ(reader.number("S", "K", 0, path.c_str()), 22);
    }
}

// One parse answers every lookup: a file read once gives the same values as one read per
// key, sections and keys in any order.
TEST(ProfileContract, OneParseAnswersEveryLookup) {
    ParsedProfile profile;
    // Sections A and B both come twice, the second time in lower case. As names ignore case, these
    // are repeats, and a repeat is neither merged with the first section nor put in its place.
    profile.Parse("[A]\nX=1\n[B]\nY=two\n[a]\nX=3\nZ=4\n[b]\nY=dup\n");
    // The key is found, so the result is 0 for a text without digits and not the default 9. Since
    // dup would read as 0 too, the text lookup below is what shows that the first section was
    // used.
    EXPECT_EQ(profile.Int("b", "y", 9), 0);
    char text[8];
    profile.Text("B", "Y", "", text);
    EXPECT_STREQ(text, "two");
    // The second section would give 3, so 1 shows that the first one wins even after lookups in B.
    EXPECT_EQ(profile.Int("A", "X", 9), 1);
    EXPECT_EQ(profile.Int("A", "Z", 9), 9);  // only the first [A] counts
    // No section C exists, so the default comes back, just as it does for a key missing from a
    // section that does.
    EXPECT_EQ(profile.Int("C", "X", 9), 9);
}

}  // namespace
