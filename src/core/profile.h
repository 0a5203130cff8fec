// A settings (INI) file read and parsed once, then looked up key by key with the rules of
// the Windows profile functions, so that a settings file means the same on both systems:
//  - "[name]" opens a section (blanks inside the brackets do not count); names of sections
//    and keys match without regard to case;
//  - "key=value": blanks around the key and the value do not count;
//  - the first section of a name is the one searched, and in it the first key of a name;
//  - a value enclosed in a pair of matching quotes (' or ") loses them;
//  - a missing file, section or key, or a key line without '=', gives the default; a key
//    with an empty value gives an empty text;
//  - integers are the leading number of the text: blanks and a sign allowed, decimal unless
//    it starts with 0x (hexadecimal), 0o (octal) or 0b (binary), lower case only; no
//    digits gives 0, an empty text the default; it wraps like a 32-bit unsigned count
//    (Number tells the number the text holds, unwrapped, beside it);
//  - a file of more than kProfileMaxBytes is not read at all, as if it could not be opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <map>

// A settings file holds a few dozen keys; one far bigger is a mistake, and would cost the
// memory of its parse on every call.
constexpr size_t kProfileMaxBytes = 1048576;

// An integer as Int reads it, and what Int cannot tell: whether the text holds a number at
// all, and the number it holds before the 32-bit count wraps it.
struct ProfileNumber {
    bool given = false;      // the key is there with a value that is not empty
    std::string text;        // that value, as Text reads it whole
    int value = 0;           // what Int gives for it (the system's reader)
    bool hasNumber = false;  // the text starts with a number (after blanks and a sign): a
                             // prefix such as 0x, or a decimal digit
    long long exact = 0;     // that number as the whole text writes it, held at +-2^62
};

class ParsedProfile {
public:
    // The file's bytes, as KeptSettingsFile reads them; none make every lookup give its
    // default.
    void Parse(const std::string& content);

    // The value as the system's profile text read gives it, quotes stripped; false when
    // the section or key is missing or the key's line has no '='.
    bool Find(const char* section, const char* key, std::string* value) const;
    // Copies the value (or the default) into out, cut to size - 1 characters; returns its
    // length.
    size_t Text(const char* section, const char* key, const char* def, char* out,
                size_t size) const;
    template <size_t N>
    size_t Text(const char* section, const char* key, const char* def, char (&field)[N]) const {
        return Text(section, key, def, field, N);
    }
    int Int(const char* section, const char* key, int def) const;
    ProfileNumber Number(const char* section, const char* key) const;

private:
    struct Entry {
        std::string value;  // trimmed, quotes still on
        bool hasEquals;
    };
    // Sections by their name, and keys in each by theirs, in ASCII lower case: only the
    // first of a name is ever looked up, so it is the only one kept. Ordered maps that
    // compare with a string_view: a lookup folds the name it is given on the stack and
    // allocates nothing, and a call makes some seventy of them.
    using Section = std::map<std::string, Entry, std::less<>>;
    std::map<std::string, Section, std::less<>> sections_;
};
