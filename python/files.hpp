// The files a command of the module reads and writes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine.hpp"

namespace ascent::python {

// The disk, and a profile given as an array served from memory under a
// name no file has.
class HostFiles : public Files {
public:
    static constexpr const char* array_name = "<profile array>";

    std::unique_ptr<Sink> create(const std::string& name) override {
        if (name == array_name) throw IoError(access_denied, "File access denied: " + name);
        return disk_.create(name);
    }
    // A temporary beside the file, put in its place when closed: a failed
    // run leaves the file as it was.
    std::unique_ptr<Sink> create_whole(const std::string& name) override {
        if (name == array_name) throw IoError(access_denied, "File access denied: " + name);
        return disk_.create_whole(name);
    }
    std::unique_ptr<Source> open(const std::string& name) override;
    // A file's bytes served under its name, as a worker of a cluster reads
    // the profile that the client read.
    void serve(const std::string& name, std::string text) { served_[name] = std::move(text); }
    // The whole of a file as it is read.
    std::string read_all(const std::string& name);
    bool same_file(const std::string& a, const std::string& b) override {
        if (a == array_name || b == array_name) return a == b;
        return disk_.same_file(a, b);
    }
    void remove_written(const std::string& name) noexcept override {
        if (name != array_name) disk_.remove_written(name);
    }
    std::string folder() const override { return disk_.folder(); }

    // The profile's name in the options: a path, or the array as records
    // the reader takes, numbers at full precision.
    std::string profile(const py::object& value);

private:
    DiskFiles disk_;
    std::optional<std::string> array_;
    std::map<std::string, std::string> served_;
};

// The CSV file a study writes beside its result, created before anything
// is flown so that a bad name is reported first. Put in place of the old
// file when closed, unless `streamed`: then it grows as it is written, for
// a study that keeps its finished runs on Ctrl-C.
std::unique_ptr<TextOut> open_csv(Files& files, const std::string& name, const std::string& profile,
                                  const std::string& vehicle_file, bool streamed = false);

}  // namespace ascent::python
