// What mis-host needs to know of the system it runs on; one implementation per system.
#pragma once

#include <string>

// Makes the terminal's text encoding known to the program; first thing in main.
void StartTerminalText();

// Whether the words of the command line, and the lines of standard input, come in UTF-8
// (POSIX: the locale says so; Windows: the ANSI code page, the console's input code page, or
// for input from a file or a pipe, always).
bool ArgumentsAreUtf8();
bool InputIsUtf8();

// Whether main received the word at this index of the command line (0: the first after the
// program's name) whole. Windows hands main its words in the ANSI code page, which has no
// code for many characters: false then, with the reason in *why.
bool ArgumentIsWhole(size_t word, const std::string& received, std::string* why);

// A bare file name for the library is looked for in the current folder, never along the
// system's search path, where another file of the same name could stand: the path to load.
std::string LibraryPathFor(const std::string& name);
