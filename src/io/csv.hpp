#pragma once
// Comma-separated values as RFC 4180 has them: a header row, CR LF after
// every row, a field quoted when it holds a comma, a quote or a line break.

#include <string_view>

#include "io/text_out.hpp"

namespace ascent {

class CsvWriter {
public:
    explicit CsvWriter(TextOut& out) : out_(out) {}
    CsvWriter& field(std::string_view text);
    // At full precision: the shortest text that reads back as the same double.
    CsvWriter& number(double x);
    CsvWriter& empty();
    void end_row();

private:
    void separate();
    TextOut& out_;
    bool first_ = true;
};

}  // namespace ascent
