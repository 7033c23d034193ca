/*
 * Turns the command line into one call and returns its status as the exit code. Without arguments
 * the dialogue starts at once; otherwise CLI11 fills one options struct per command, and the
 * command found is run with a shared CommandIo holding the outputs, the files and the character
 * sets. Options without a command still lead to the dialogue, at the very end. Whatever the parser
 * refuses ends in one message on standard error and the usage status, before any command has run.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "front/commands.hpp"
#include "front/plot.hpp"
#include "front/program.hpp"
#include "io/files.hpp"
#include "io/signals.hpp"

#ifndef ASCENT_VERSION
// Stands in when the build defines no version; --version prints it after the program's name.
#define ASCENT_VERSION "unknown"
#endif

namespace {

using namespace ascent;

// Exit status of a refused command line; help and version requests leave through app.exit instead.
constexpr int usage_error = 64;

// FROM:TO:STEP, or one turn time.
bool parse_range(const std::string& text, SweepOptions& o) {
    // The step starts at 1, so that a lone turn time still passes the step test below.
    double v[3] = {0, 0, 1};
    std::size_t start = 0;
    int n = 0;
    // After the loop n is the index of the last field read, or 3 when a colon followed the third:
    // 10 gives 0, 10:20 gives 1, 10:20:5 gives 2 and 1:2:3:4 gives 3.
    for (; n < 3; ++n) {
        std::size_t colon = text.find(':', start);
        // Without a further colon the length is far too large and substr cuts it at the end of the
        // text.
        if (!parse_real(text.substr(start, colon - start), v[n])) return false;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (n == 3) return false;
    // One turn time becomes a range of itself, so 10 means 10:10:1; two fields are refused,
    // because the step must be given.
    if (n == 0) v[1] = v[0];
    else if (n != 2) return false;
    o.from_s = v[0];
    o.to_s = v[1];
    o.step_s = v[2];
    // The step is tested first because it divides. The last test limits the steps: 1:100001:1
    // makes exactly 100000 and passes, 1:100002:1 does not. The fields of o are already set when
    // this returns false, so the caller must not use them then.
    return o.step_s > 0 && o.to_s >= o.from_s && (o.to_s - o.from_s) / o.step_s <= 100000;
}

// default_str only sets what the help prints. Without the option the bound variable keeps its own
// initial value, so the two must agree.
void add_profile(CLI::App* app, std::string& profile) {
    app->add_option("--profile", profile, "Thrust profile of one booster: time (s) and vacuum thrust (N) a line")
        ->default_str("s1.dat");
}

// Called for the program and for fly with the same variable, so the option works before and after
// the command's name.
void add_charset(CLI::App* app, std::string& charset) {
    app->add_option("--charset", charset, "Bytes of the signs for degree, plus-minus and squared everywhere "
                                          "(default: utf8 on a UTF-8 terminal, else cp437 on the console and latin1 in files)")
        ->check(CLI::IsMember({"utf8", "latin1", "cp437"}));
}

}  // namespace

int main(int argc, char** argv) {
    // Set up before any input is read or file opened, so that both ways into the program are
    // covered.
    install_interrupt_handlers();
    // A closed pipe is reported as a write error instead of killing us silently.
    std::signal(SIGPIPE, SIG_IGN);
    // Commands and dialogue get references to this and to err, so both live in main until the end.
    DiskFiles files;
    auto err = descriptor_sink(2, "standard error");
    // The plain dialogue needs no command line: start it at once.
    if (argc <= 1)
        return run_program(descriptor_source(0, "standard input"), descriptor_sink(1, "standard output"), *err, files,
                           "s1.dat", choose_charsets("", 1));

    CLI::App app{"Ascent of a four-stage launch vehicle to a 200 km orbit and on to the Moon.\n"
                 "Without a command: the interactive dialogue on standard input.",
                 "ascent"};
    app.set_version_flag("--version", std::string("ascent ") + ASCENT_VERSION);
    // No command or one; none is allowed because the dialogue can take options too.
    app.require_subcommand(0, 1);
    // Only the dialogue reads this one; fly, solve and sweep bind --profile to their own structs.
    std::string profile = "s1.dat";
    add_profile(&app, profile);
    std::string charset;
    add_charset(&app, charset);

    // CLI11 keeps references to these fields and writes them during parse, so every options struct
    // must outlive app.parse. The values already in them are the defaults.
    FlyOptions fly;
    CLI::App* fly_cmd = app.add_subcommand("fly", "Fly one run from the given answers");
    fly_cmd->add_option("--turn-time", fly.turn_time_s, "Length of the pitch-over manoeuvre (s), at least 1")
        ->required()
        ->check(CLI::Range(1.0, 1e9));
    fly_cmd->add_option("--maxa", fly.maxa_deg, "Maximum angle of attack of the guided burns (deg)")->required();
    fly_cmd->add_flag("--tli", fly.tli, "Fly the trans-lunar injection too");
    fly_cmd->add_option("--out", fly.out,
                        "Output file for the table and reports; also writes speed.dat, height.dat, accel.dat, dynpres.dat");
    add_profile(fly_cmd, fly.profile);
    add_charset(fly_cmd, charset);
    fly_cmd->add_flag("--json", fly.json, "Write the result record as one JSON object on standard output");
    fly_cmd->add_option("--csv", fly.csv, "Write every row at full precision, with its kind, phase and events, as CSV");
    fly_cmd->add_option("--trajectory-json", fly.trajectory_json, "Write every row, the events and the result record as JSON");

    SolveOptions solve;
    CLI::App* solve_cmd = app.add_subcommand("solve", "Find the maximum angle of attack that reaches the target average altitude");
    solve_cmd->add_option("--turn-time", solve.turn_time_s, "Turn time (s), at least 1")->required()->check(CLI::Range(1.0, 1e9));
    solve_cmd->add_option("--target", solve.target_km, "Average orbit altitude to reach (km)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1e6));
    solve_cmd->add_option("--tolerance", solve.tolerance_m, "How close the average must come (m)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    add_profile(solve_cmd, solve.profile);
    solve_cmd->add_flag("--json", solve.json, "Write the result as one JSON object on standard output");

    SweepOptions sweep;
    // Taken as text, since FROM:TO:STEP is no single number; it is split by parse_range once
    // parsing is over.
    std::string range;
    CLI::App* sweep_cmd = app.add_subcommand("sweep", "Solve a range of turn times and pick the one leaving the most SC_M");
    sweep_cmd->add_option("--turn-time", range, "Turn times FROM:TO:STEP (s), each at least 1")->required();
    sweep_cmd->add_option("--jobs", sweep.jobs, "Threads (default: every core)")->check(CLI::Range(1, 4096));
    sweep_cmd->add_option("--min-perigee", sweep.min_perigee_km, "Lowest perigee that counts as orbit (km)")
        ->capture_default_str();
    sweep_cmd->add_option("--target", sweep.target_km, "Average orbit altitude to reach (km)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1e6));
    sweep_cmd->add_option("--tolerance", sweep.tolerance_m, "How close the average must come (m)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    sweep_cmd->add_option("--csv", sweep.csv, "Also write one CSV row per turn time to this file");
    add_profile(sweep_cmd, sweep.profile);
    sweep_cmd->add_flag("--json", sweep.json, "Write the result as one JSON object on standard output");

    PlotOptions plot;
    CLI::App* plot_cmd = app.add_subcommand("plot", "Draw altitude, speed, acceleration and dynamic pressure against time with gnuplot");
    plot_cmd->add_option("--csv", plot.csv, "A trajectory written by fly --csv (default: the data files of a dialogue)");
    plot_cmd->add_option("--data", plot.data, "Folder of speed.dat, height.dat, accel.dat and dynpres.dat")->capture_default_str();
    plot_cmd->add_option("--session", plot.session, "The dialogue's output file, for the separations and the answers");
    plot_cmd->add_option("--out", plot.out, "The picture: PNG, or SVG for a name ending in .svg")->capture_default_str();
    // A CLI11 check answers with an empty string for a good value and with the message otherwise.
    // The numbers read here are dropped; run_plot reads them again from the text.
    plot_cmd->add_option("--size", plot.size, "WIDTHxHEIGHT in pixels")->capture_default_str()->check([](const std::string& s) {
        int w, h;
        return parse_size(s, w, h) ? std::string() : "expected WIDTHxHEIGHT, each from 100 to 10000, got " + s;
    });
    plot_cmd->add_option("--title", plot.title, "Title above the panels");

    try {
        app.parse(argc, argv);
        // parse_range comes first because it fills from_s. Testing FROM alone is enough for the
        // lower limit: TO is not below it and the step is positive. The error is thrown inside the
        // try, so it is reported like the parser's own.
        if (*sweep_cmd && (!parse_range(range, sweep) || sweep.from_s < 1))
            throw CLI::ValidationError("--turn-time", "expected FROM:TO:STEP with 1 <= FROM <= TO and STEP > 0, got " + range);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Names the command whose options failed, or the program when none was reached: fly
        // without --maxa points to ascent fly --help.
        const CLI::App* failed = app.get_subcommands().empty() ? &app : app.get_subcommands().front();
        std::cerr << "ascent: " << e.what() << "\n"
                  << "Usage: ascent " << (failed == &app ? std::string("[COMMAND]") : failed->get_name())
                  << " [OPTIONS]; see ascent " << (failed == &app ? std::string("") : failed->get_name() + " ")
                  << "--help\n";
        // The three handlers for help and version must stay above this one: their types derive
        // from ParseError and would otherwise end here as usage errors.
        return usage_error;
    }

    // Built only after a good parse. The terminal test on descriptor 2 is what decides whether
    // progress lines are drawn.
    CommandIo io{descriptor_sink(1, "standard output"), *err, files, ::isatty(2) == 1, choose_charsets(charset, 1)};
    if (*fly_cmd) return run_fly(fly, io);
    if (*solve_cmd) return run_solve(solve, io);
    if (*sweep_cmd) return run_sweep(sweep, io);
    if (*plot_cmd) return run_plot(plot, io);
    // Reached when options came without a command. The output sink is handed over for good, which
    // is fine as io is not used again.
    return run_program(descriptor_source(0, "standard input"), std::move(io.out), *err, files, profile, io.charsets);
}
