#include "test_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "environment/atmosphere.hpp"
#include "front/program.hpp"

namespace ascent::testing {

Outcome run_in_process(const std::string& input, MemoryFiles& files) {
    auto console = std::make_shared<std::string>();
    auto error = std::make_shared<std::string>();
    StringSink err(error);
    Outcome o;
    o.status = run_program(std::make_unique<StringSource>(input), std::make_unique<StringSink>(console), err, files);
    o.console = *console;
    o.error = *error;
    return o;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

std::string scratch_dir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path p = fs::temp_directory_path() / ("ascent_test_" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

Outcome run_binary(const std::string& dir, const std::string& input, int timeout_seconds) {
    return run_command(dir, {}, input, timeout_seconds);
}

Outcome run_command(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                    int timeout_seconds) {
    std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    write_file(in_path, input);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        int in = ::open(in_path.c_str(), O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(ASCENT_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ASCENT_BINARY, argv.data());
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int wstatus = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            throw std::runtime_error("the program did not end within the time limit");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Outcome o;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
    o.console = read_file(out_path);
    o.error = read_file(err_path);
    return o;
}

std::string fixture_profile() { return read_file(std::string(ASCENT_SOURCE_DIR) + "/tests/fixtures/s1.dat"); }

Rig::Rig(bool to_file) {
    out = std::make_unique<TextOut>(std::make_unique<StringSink>(out_text));
    s.out = out.get();
    con = std::make_unique<TextOut>(std::make_unique<StringSink>(con_text));
    s.to_file = to_file;
    if (to_file) {
        for (int i = 0; i < 4; ++i) {
            data_text[i] = std::make_shared<std::string>();
            data[i] = std::make_unique<TextOut>(std::make_unique<StringSink>(data_text[i]));
        }
        s.speed_file = data[0].get();
        s.height_file = data[1].get();
        s.accel_file = data[2].get();
        s.dynpres_file = data[3].get();
    }
    s.air = &standard_atmosphere();
    s.files = &files;
    s.track_maxima = to_file;
}

void Rig::answers(const std::string& text, const std::string& profile_text) {
    in = std::make_unique<TextIn>(std::make_unique<StringSource>(text));
    dialogue = std::make_unique<Dialogue>(*in, *con);
    files.put("s1.dat", profile_text.empty() ? fixture_profile() : profile_text);
    profile.emplace(ThrustProfile::read(files, "s1.dat"));
    s.profile = &*profile;
}

MissionResult Rig::fly() { return fly_mission(s, *dialogue); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::size_t p = 0;
    for (std::size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2) v.push_back(text.substr(p, e - p));
    if (p < text.size()) v.push_back(text.substr(p));
    return v;
}

bool is_table_row(const std::string& line) {
    if (line.size() != 77) return false;
    for (char c : line)
        if (!(c == ' ' || c == '.' || c == '-' || (c >= '0' && c <= '9'))) return false;
    for (int p : {4, 11, 41, 48, 55, 65, 75})
        if (line[p] != '.') return false;
    return line.find('-') == std::string::npos || line.find_first_not_of('-') != std::string::npos;
}

std::string Rig::text() {
    out->flush();
    return *out_text;
}

std::string Rig::data_file(int i) {
    data[i]->flush();
    return *data_text[i];
}

void Rig::clear() {
    out->flush();
    out_text->clear();
}

}  // namespace ascent::testing
