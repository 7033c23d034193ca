#pragma once
// Comma-separated values as RFC 4180 has them: a header row, CR LF after
// every row, a field quoted when it holds a comma, a quote or a line break.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/failure.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"

namespace ascent {

class CsvWriter {
public:
    explicit CsvWriter(TextOut& out) : out_(out) {}
    CsvWriter& field(std::string_view text);
    // At full precision: the shortest text that reads back as the same double.
    CsvWriter& number(double x);
    CsvWriter& empty();
    // A field known to need no quotes, such as a number's text.
    CsvWriter& plain(std::string_view text);
    void end_row();

private:
    void separate();
    TextOut& out_;
    bool first_ = true;
};

// Records of such text, read as they come: fields split at commas, quoted
// fields with doubled quotes, records ending at CR LF or LF; a last record
// without a line end is refused as a file cut short. A field is held
// to 4096 characters and a record to the fields asked for, so that no input
// can fill the memory; a signal is seen between reads.
class CsvReader {
public:
    // `name` is the file's, for the errors, which name it with the line.
    CsvReader(Source& in, std::string name) : in_(in), name_(std::move(name)) {}

    // The next record, false at the end of the input. A record of more than
    // `max_fields` fields is refused before it is held.
    bool next(std::vector<std::string>& fields, std::size_t max_fields);
    // The line the record read last began on.
    long line() const { return start_; }
    IoError error(long line, const std::string& why) const;

private:
    static constexpr std::size_t max_field = 4096;
    static constexpr std::size_t capacity = 1 << 16;
    int get();

    Source& in_;
    std::string name_;
    std::unique_ptr<char[]> buf_ = std::make_unique<char[]>(capacity);
    std::size_t pos_ = 0, len_ = 0;
    long line_ = 1, start_ = 1;
};

}  // namespace ascent
