#pragma once
// The shortest text that reads back as the same double, the very bytes of
// std::to_chars(first, last, x) without a format, written faster: the
// digits by the library's Dragonbox where it is built in (fmt), their
// layout here. An agreement test holds the two together.

#include <string>

namespace ascent {

// Writes at most 32 characters from `p`; returns their end.
char* shortest_chars(char* p, double x);

// The same characters as a string: 1e+05, 0.1, 1.5e-07.
std::string shortest(double x);

// The same, but a whole number below 10^15 without an exponent, every digit
// written (100000, 123000000): the text a person reads back or types in.
std::string shortest_text(double x);

}  // namespace ascent
