// printf into a std::string, for messages built from numbers and names.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// printf into a string.
std::string formatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same with the arguments of a caller's own variadic function; `arguments` is used up.
std::string formatTextList(const char* format, va_list arguments);

// "2.42 GiB", "513 KiB": a byte count for people.
std::string sizeText(uint64_t bytes);
