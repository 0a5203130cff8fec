// The TLS client's files need declarations that MinGW's headers give only for later systems
// than the rest of the library asks for: CryptHashCertificate2 (Vista) and the chain
// engine's exclusive root (Windows 7). SChannel speaks TLS 1.2 only from Windows 7 on, so
// nothing older could use them anyway. Included before any system header.
#pragma once

#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#undef NTDDI_VERSION
#define NTDDI_VERSION 0x06010000
