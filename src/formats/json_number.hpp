#pragma once
// A number as the JSON library writes it into a document (its Grisu2 and
// its layout), the same bytes written faster: the trajectory export has
// tens of thousands of them. An agreement test holds the two together.

namespace ascent {

// A finite x; writes at most 48 bytes from `p` (its text is at most 25 of
// them) and returns the text's end.
char* json_number(char* p, double x);

}  // namespace ascent
