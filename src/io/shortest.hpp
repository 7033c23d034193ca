#pragma once
// The shortest text that reads back as the same double, the very bytes of
// std::to_chars(first, last, x) without a format, written faster: the
// digits by the library's Dragonbox where it is built in (fmt), their
// layout here. An agreement test holds the two together.

namespace ascent {

// Writes at most 32 characters from `p`; returns their end.
char* shortest_chars(char* p, double x);

}  // namespace ascent
