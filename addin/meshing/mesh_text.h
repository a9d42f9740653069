// Text helpers of the meshing code: printf-style formatting and a scope with the C numeric
// locale on this thread, so that files for the solver always carry "." as decimal point.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <string>

// The C numeric locale on the calling thread for the scope (other threads keep theirs).
class CNumericScope {
  public:
    CNumericScope() : c_(newlocale(LC_NUMERIC_MASK, "C", nullptr)), old_(uselocale(c_)) {}
    ~CNumericScope() {
        uselocale(old_);
        freelocale(c_);
    }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

  private:
    locale_t c_;
    locale_t old_;
};

// printf into a string, numbers in the C locale.
__attribute__((format(printf, 1, 2))) inline std::string Format(const char* format, ...) {
    CNumericScope c;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}
