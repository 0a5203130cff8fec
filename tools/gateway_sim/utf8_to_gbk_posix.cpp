/*
 * Converts through iconv in a single call, into a buffer sized beforehand, and touches *gbk only
 * once the whole input has been consumed.
 */
#include <iconv.h>

#include <vector>

#include "gateway_sim/utf8_to_gbk.h"

namespace tool_text {

bool SystemUtf8ToGbk(const std::string& utf8, std::string* gbk) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // No GBK character is longer than the UTF-8 of the same character.
    std::vector<char> out(utf8.size() + 1);
    // iconv's signature wants a non-const pointer, though it only reads the input.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* to = out.data();
    size_t outLeft = out.size();
    const bool whole = iconv(converter, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!whole || inLeft != 0) return false;
    // iconv has advanced the output pointer past the last byte written, so the difference is the
    // length.
    gbk->assign(out.data(), static_cast<size_t>(to - out.data()));
    return true;
}

}  // namespace tool_text
