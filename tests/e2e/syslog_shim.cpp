// Stands in for the C library's system log in end-to-end runs (loaded
// with LD_PRELOAD): each message is appended to the file MORVAN_TEST_SYSLOG
// names as "ident: message", so a test reads what the program logged
// without a syslog daemon on the machine.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Ident;

void Append(const char* format, va_list args) {
    const char* path = std::getenv("MORVAN_TEST_SYSLOG");
    if (!path) return;
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    std::fprintf(file, "%s: ", Ident.c_str());
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    std::fclose(file);
}

}  // namespace

extern "C" {

void openlog(const char* ident, int, int) { Ident = ident ? ident : ""; }

void closelog() {}

void vsyslog(int, const char* format, va_list args) { Append(format, args); }

void syslog(int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append(format, args);
    va_end(args);
}

// What syslog becomes in a build with _FORTIFY_SOURCE.
void __syslog_chk(int, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append(format, args);
    va_end(args);
}

}  // extern "C"
