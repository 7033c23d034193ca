/*
 * Turns the program's arguments into one call: the run_ function of the command given, or
 * run_program, fed from standard input, when there is none. Options are described by the table of
 * options and parsed by CLI11 into locals of run_command_line, which the parser's callbacks reach
 * by reference. Checks come in layers: a value alone, then a command's callback for combinations,
 * then, once the parse is over, leftover arguments and sweep's range. Only after these is a
 * vehicle file read and the spacecraft and engine options applied to it, so misuse found by the
 * parse is reported before that file is touched.
 */
#include "cli/command_line.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <type_traits>

#include "analysis/dispersion.hpp"
#include "analysis/sweep.hpp"
#include "cli/plot.hpp"
#include "app/commands.hpp"
#include "cli/run.hpp"
#include "app/library.hpp"
#include "app/options.hpp"
#include "formats/plot.hpp"
#include "app/failure_path.hpp"
#include "dialogue/program.hpp"
#include "formats/suggestion.hpp"
#include "formats/vehicle_file.hpp"
#include "state/vehicle_figures.hpp"
#include "io/files.hpp"
#include "io/shortest.hpp"
#include "io/signals.hpp"

namespace {

using namespace ascent;

// An option of `app`'s command as the table of options has it:
// its help, value, default and check; a flag of the table as a flag.
// `checked` false: its value is checked once the command line is read.
template <class T>
CLI::Option* add_from_table(CLI::App* app, const char* name, T& value, bool checked = true) {
    // The row is sought under the App's own name, so the root's options need rows under "ascent",
    // the name run_command_line builds the root with.
    const OptionRow* row = find_option(app->get_name(), name);
    // A missing row is an error in the program, not in what the user typed: std::logic_error is no
    // CLI::ParseError, and options are declared before the try block that turns parse errors into
    // misuse reports.
    if (row == nullptr) throw std::logic_error(app->get_name() + " --" + name + " is not in the table of options");
    if constexpr (std::is_same_v<T, bool>) {
        return app->add_flag(std::string("--") + name, value, row->help);
    } else {
        CLI::Option* o = app->add_option(std::string("--") + name, value, row->help);
        // CLI11 takes an empty string from a check as a pass and any other as the reason for
        // refusal. The lambda keeps the pointer to the row, which must therefore outlive the
        // parse.
        if (checked) o->check(CLI::Validator([row](std::string& text) { return option_fault(*row, text); }, ""));
        o->type_name(row->value_name);
        // Only the text shown in the help is set here. The value used when the option is absent is
        // whatever `value` was initialised to, so the two have to be kept in step.
        if (row->default_text[0] != '\0') o->default_str(row->default_text);
        return o;
    }
}

// The option's row in the table of `app`'s command.
const OptionRow& row_of(const CLI::App* app, const char* name) {
    // Serves options that cannot go through add_from_table because they need a callback or a later
    // check. Callers hold the reference inside lambdas that run during the parse.
    const OptionRow* row = find_option(app->get_name(), name);
    if (row == nullptr) throw std::logic_error(app->get_name() + " --" + name + " is not in the table of options");
    return *row;
}

// The first argument that no option or command of `app` took, said as
// misuse; empty when there is none.
std::string unexpected_argument(const CLI::App& app) {
    // Without an argument get_subcommands gives the commands found on the command line, not those
    // declared. At most one is allowed, so the front is the command given.
    const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    // The command's leftovers are looked at before the root's, and the first one found decides the
    // message.
    for (const CLI::App* a : {command, &app}) {
        if (a == nullptr || a->remaining().empty()) continue;
        const std::string arg = a->remaining().front();
        // A lone "-" is not treated as an option; it falls through to the messages for plain
        // words.
        if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
            // The value is cut off before names are compared: --tagret=185 is reported as
            // --tagret. Without a '=' find gives npos and substr keeps the whole argument.
            const std::string name = arg.substr(0, arg.find('='));
            std::vector<std::string> names;
            for (const CLI::Option* o : a->get_options())
                for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
            return name + " is not an option of " + (a == &app ? std::string("ascent") : a->get_name()) +
                   did_you_mean_close(name, names);
        }
        // With no command recognised, a plain word left at the root is taken for a command meant
        // but misspelt, so the suggestions come from command names instead of option names.
        if (a == &app && command == nullptr) {
            if (arg == "help") return "help is not a command; ascent --help lists the commands, ascent COMMAND --help the options of one";
            std::vector<std::string> names;
            // The empty filter makes get_subcommands list every declared command, where the call
            // without an argument would list only those parsed, here none.
            for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
            return arg + " is not a command" + did_you_mean_close(arg, names);
        }
        return "unexpected argument " + arg + (command != nullptr ? "; " + command->get_name() + " takes only options" : "");
    }
    return {};
}

CLI::Option* add_profile(CLI::App* app, std::string& profile) {
    return add_from_table(app, "profile", profile);
}

// What solve aims at, and sweep for each of its turn times.
void add_solve_goal(CLI::App* app, double& target_km, double& tolerance_m) {
    add_from_table(app, "target", target_km);
    add_from_table(app, "tolerance", tolerance_m);
}

CLI::Option* add_vehicle(CLI::App* app, std::string& vehicle) {
    return add_from_table(app, "vehicle", vehicle);
}

// --spacecraft: the vehicle flown as a fixed one, carrying that spacecraft.
CLI::Option* add_spacecraft(CLI::App* app, double& kg) {
    return add_from_table(app, "spacecraft", kg);
}

void add_allow_overdraw(CLI::App* app, bool& allow) {
    add_from_table(app, "allow-overdraw", allow);
}

void add_charset(CLI::App* app, std::string& charset) {
    add_from_table(app, "charset", charset);
}

// --orbit PxA, read once: `take` is given the target and its text, or the
// command line refused.
void add_orbit(CLI::App* app, std::function<void(const OrbitTarget&, const std::string&)> take) {
    // CLI11 calls the function below only when --orbit was given, so the caller's target stays
    // unset otherwise. Throwing ValidationError from inside it makes a bad orbit an ordinary parse
    // error, reported like any other refused value.
    const OptionRow& row = row_of(app, "orbit");
    app->add_option_function<std::string>(
           "--orbit",
           [take = std::move(take)](const std::string& text) {
               OrbitTarget t;
               if (const std::string why = read_orbit(text, t); !why.empty()) throw CLI::ValidationError("--orbit", why);
               take(t, text);
           },
           row.help)
        ->type_name(row.value_name);
}

// --guidance and --orbit; the check it returns, run once the command is
// read, asks of each law what it needs: the written one an angle (when
// `maxa_required`), closed-loop guidance an orbit and no angle. `maxa` is
// null for a command that takes none.
// A target must be an orbit: its perigee at least *min_perigee_km, read
// when the command line has been parsed.
// A target orbit can only be steered to, so --orbit without --guidance is
// --guidance orbit; with --guidance maxa it is refused.
std::function<void()> add_guidance(CLI::App* app, GuidanceOptions& g, CLI::Option* maxa, bool maxa_required,
                                   const double* min_perigee_km) {
    // The count of this option, not the value of g.law, tells whether the user chose a law: g.law
    // holds a default from the start. Both g and the option are captured for use during the parse
    // and must live until it ends.
    CLI::Option* law = add_from_table(app, "guidance", g.law);
    // Run once the whole command line is read, after --guidance's own.
    add_orbit(app, [&g, law](const OrbitTarget& t, const std::string&) {
        g.orbit = t;
        if (law->count() == 0) g.law = "orbit";
    });
    // Three cases follow from two arguments: fly needs an angle, dispersions may take one, and the
    // commands that pass null have no --maxa at all.
    const AngleOption angle = maxa == nullptr ? AngleOption::none : maxa_required ? AngleOption::required : AngleOption::optional;
    // min_perigee_km stays a pointer until the check runs. Copying the number here would freeze
    // the default, since --min-perigee has not been read while options are being declared.
    return [&g, law, maxa, angle, min_perigee_km] {
        // An empty m.option means nothing is wrong. Otherwise the kind of exception matters:
        // run_command_line lets a leftover argument take precedence over a RequiredError, but not
        // over a ValidationError.
        OptionMisuse m =
            guidance_misuse(g, angle, maxa != nullptr && maxa->count() > 0, *min_perigee_km, command_line_names);
        if (m.option.empty()) return;
        if (m.missing) throw CLI::RequiredError("--" + m.option + (m.why.empty() ? "" : " (with " + m.why + ")"));
        if (m.option == "maxa" && law->count() == 0)
            m.why = "the written law's angle; --orbit alone means --guidance orbit, which steers without it";
        throw CLI::ValidationError("--" + m.option, m.why);
    };
}

// The checks' own names would follow each option's value in the help.
void name_values(CLI::App& app) {
    // Flags take no value and have a type size of 0, so they are skipped, as are options without a
    // long name. CLI11 gives no count of an option's checks, so the index runs up until
    // get_validator throws OptionNotFound; that exception is the normal end of the loop.
    for (CLI::Option* o : app.get_options()) {
        if (o->get_type_size() == 0 || o->get_lnames().empty()) continue;
        for (int i = 0;; ++i) {
            try {
                o->get_validator(i)->description("");
            } catch (const CLI::OptionNotFound&) {
                break;
            }
        }
    }
    // The empty filter reaches every declared command, so each command's help is treated like the
    // root's.
    for (CLI::App* sub : app.get_subcommands({})) name_values(*sub);
}

// CLI11's own words for an option given twice.
std::string plainly(std::string message) {
    // Relies on the wording CLI11 uses: "--out: At Most 1 required but received 2" becomes "--out:
    // given 2 times; give it once". A message without that phrase is returned unchanged.
    const std::string twice = "At Most 1 required but received ";
    if (const std::size_t at = message.find(twice); at != std::string::npos)
        message = message.substr(0, at) + "given " + message.substr(at + twice.size()) + " times; give it once";
    return message;
}

}  // namespace

namespace ascent {

// Gives back the exit status, whether from help, a misuse report, a failed read of the vehicle
// file or the command itself. The option structs declared below are bound by reference to the
// parser, so they have to stay in this scope until app.parse is done.
int run_command_line(int argc, char** argv, Files& files, Sink& err_sink) {
    CLI::App app{find_command("ascent").help, "ascent"};
    app.set_version_flag("--version", std::string("ascent ") + ASCENT_VERSION);
    // No command is allowed as well as one: in that case control falls through all the dispatch
    // below to run_program.
    app.require_subcommand(0, 1);
    // The name run_program gets when --profile is absent. Commands start from the default in their
    // own options and take this one only if the root's --profile was really given.
    std::string profile = "s1.dat";
    CLI::Option* root_profile = add_profile(&app, profile);
    std::string charset;
    add_charset(&app, charset);
    std::string vehicle_name;
    CLI::Option* root_vehicle = add_vehicle(&app, vehicle_name);
    // Each command's own --vehicle, and the root's when it gives none.
    std::vector<std::pair<CLI::Option*, std::string*>> vehicle_options;
    std::vector<std::string> command_vehicles;
    // At most nine commands register a string here, well within sixteen. Growing past the reserved
    // room would move the strings and leave dangling both the references bound by add_vehicle and
    // the pointers in vehicle_options.
    command_vehicles.reserve(16);  // pointers into it are kept
    auto command_vehicle = [&](CLI::App* cmd) {
        command_vehicles.emplace_back();
        vehicle_options.emplace_back(add_vehicle(cmd, command_vehicles.back()), &command_vehicles.back());
    };

    // --spacecraft of the command given, applied to the vehicle once read.
    double spacecraft_kg = 0;
    // One number serves every command that has --spacecraft, as only one command can be given. The
    // options are kept so that their counts can tell after the parse whether the number was set.
    std::vector<CLI::Option*> spacecraft_options;
    // --engine-out likewise, checked against the vehicle's engines.
    std::string engine_out;
    // The same arrangement as for the spacecraft: a shared text, with the options' counts saying
    // whether it was given.
    std::vector<CLI::Option*> engine_out_options;

    FlyOptions fly;
    CLI::App* fly_cmd = app.add_subcommand("fly", find_command("fly").help);
    add_from_table(fly_cmd, "turn-time", fly.turn_time_s)->required();
    CLI::Option* fly_maxa = add_from_table(fly_cmd, "maxa", fly.maxa_deg);
    add_from_table(fly_cmd, "min-perigee", fly.min_perigee_km);
    // CLI11 runs a command's callback after its options have been stored, so the check sees the
    // final guidance, angle and minimum perigee whatever their order on the line.
    fly_cmd->callback(add_guidance(fly_cmd, fly.guidance, fly_maxa, true, &fly.min_perigee_km));
    add_from_table(fly_cmd, "tli", fly.tli);
    add_from_table(fly_cmd, "out", fly.out);
    CLI::Option* fly_profile = add_profile(fly_cmd, fly.profile);
    add_allow_overdraw(fly_cmd, fly.allow_overdraw);
    // Bound to the same string as the root's --charset, so the option may stand before or after
    // the command.
    add_charset(fly_cmd, charset);
    command_vehicle(fly_cmd);
    spacecraft_options.push_back(add_spacecraft(fly_cmd, spacecraft_kg));
    engine_out_options.push_back(add_from_table(fly_cmd, "engine-out", engine_out));
    add_from_table(fly_cmd, "json", fly.json);
    add_from_table(fly_cmd, "csv", fly.csv);
    add_from_table(fly_cmd, "trajectory-json", fly.trajectory_json);
    add_from_table(fly_cmd, "resized", fly.resized);

    SolveOptions solve;
    CLI::App* solve_cmd = app.add_subcommand("solve", find_command("solve").help);
    add_from_table(solve_cmd, "turn-time", solve.turn_time_s)->required();
    add_solve_goal(solve_cmd, solve.target_km, solve.tolerance_m);
    add_from_table(solve_cmd, "min-perigee", solve.min_perigee_km);
    CLI::Option* solve_profile = add_profile(solve_cmd, solve.profile);
    command_vehicle(solve_cmd);
    add_allow_overdraw(solve_cmd, solve.allow_overdraw);
    add_from_table(solve_cmd, "json", solve.json);
    // Its text kept as given, for the command solve suggests; its target is an orbit as every command's is.
    add_orbit(solve_cmd, [&solve](const OrbitTarget& t, const std::string& text) {
        solve.orbit = t;
        solve.orbit_text = text;
    });
    // The perigee is compared here and not in the --orbit callback because by now --min-perigee
    // has been read wherever it stood. Without --orbit there is no target to check.
    solve_cmd->callback([&solve] {
        if (!solve.orbit) return;
        const OptionMisuse m = orbit_misuse(*solve.orbit, solve.min_perigee_km, command_line_names);
        if (!m.option.empty()) throw CLI::ValidationError("--" + m.option, m.why);
    });

    SweepOptions sweep;
    // Holds the turn times as text until the parse has succeeded; parse_turn_time_range then fills
    // the fields of `sweep` from it.
    std::string range;
    CLI::App* sweep_cmd = app.add_subcommand("sweep", find_command("sweep").help);
    // Checked once the command line is read, after every other misuse.
    add_from_table(sweep_cmd, "turn-time", range, false)->required();
    add_from_table(sweep_cmd, "jobs", sweep.jobs);
    // Shared by sweep and dispersions, and passed on through CommandIo instead of either command's
    // options.
    bool quiet = false;
    add_from_table(sweep_cmd, "quiet", quiet);
    add_from_table(sweep_cmd, "min-perigee", sweep.min_perigee_km);
    add_solve_goal(sweep_cmd, sweep.target_km, sweep.tolerance_m);
    add_from_table(sweep_cmd, "min-cps-left", sweep.min_cps_left_kg);
    // The written law's angle is solved for, never given.
    const auto sweep_guidance = add_guidance(sweep_cmd, sweep.guidance, nullptr, false, &sweep.min_perigee_km);
    add_from_table(sweep_cmd, "csv", sweep.csv);
    CLI::Option* resume = add_from_table(sweep_cmd, "resume", sweep.resume);
    CLI::Option* sweep_profile = add_profile(sweep_cmd, sweep.profile);
    command_vehicle(sweep_cmd);
    spacecraft_options.push_back(add_spacecraft(sweep_cmd, spacecraft_kg));
    add_allow_overdraw(sweep_cmd, sweep.allow_overdraw);
    CLI::Option* sweep_json = add_from_table(sweep_cmd, "json", sweep.json);
    // The CSV holds the rows, not the runs' records.
    sweep_cmd->callback([sweep_guidance, resume, sweep_json] {
        sweep_guidance();
        if (resume->count() > 0 && sweep_json->count() > 0) throw CLI::ExcludesError("--resume", "--json");
    });

    PlotOptions plot;
    CLI::App* plot_cmd = app.add_subcommand("plot", find_command("plot").help);
    add_from_table(plot_cmd, "csv", plot.csv);
    add_from_table(plot_cmd, "data", plot.data);
    add_from_table(plot_cmd, "session", plot.session);
    add_from_table(plot_cmd, "out", plot.out);
    add_from_table(plot_cmd, "size", plot.size);
    add_from_table(plot_cmd, "title", plot.title);
    {
        CLI::Option* sweep_csv = add_from_table(plot_cmd, "sweep", plot.sweep);
        CLI::Option* disp_csv = add_from_table(plot_cmd, "dispersions", plot.dispersions);
        // CLI11 records an exclusion on both options, so stating it from one side is enough.
        sweep_csv->excludes(disp_csv);
        // A trajectory CSV holds its own separations and answers.
        plot_cmd->get_option("--csv")->excludes("--session")->excludes("--data");
        // Together with the rules above this leaves --data and --session as the only two of these
        // five options that may be given together.
        for (const char* flight : {"--csv", "--data", "--session"}) {
            sweep_csv->excludes(flight);
            disp_csv->excludes(flight);
        }
    }

    DispersionOptions disp;
    // Declared outside the block, like the other commands' profile options, because the root's
    // --profile is handed down after the parse.
    CLI::Option* disp_profile = nullptr;
    CLI::App* disp_cmd =
        app.add_subcommand("dispersions", find_command("dispersions").help);
    {
        CLI::Option* files = add_from_table(disp_cmd, "summarize", disp.summarize);
        // The order is relied on below: the first four are the ones a study must have, and index 1
        // is --maxa, both for the guidance check and for the exception made under closed-loop
        // guidance. A new option belongs after these four.
        CLI::Option* study[] = {
            add_from_table(disp_cmd, "turn-time", disp.turn_time_s),
            add_from_table(disp_cmd, "maxa", disp.maxa_deg),
            add_from_table(disp_cmd, "runs", disp.runs),
            add_from_table(disp_cmd, "seed", disp.seed),
            add_from_table(disp_cmd, "sigma", disp.sigmas),
            add_from_table(disp_cmd, "shard", disp.shard),
            add_from_table(disp_cmd, "jobs", disp.jobs),
            add_from_table(disp_cmd, "from-run", disp.from_run),
            add_from_table(disp_cmd, "csv", disp.csv)};
        for (CLI::Option* opt : study) opt->excludes(files);
        add_from_table(disp_cmd, "quiet", quiet);
        add_from_table(disp_cmd, "exact", disp.lanes.exact);
        add_from_table(disp_cmd, "lanes", disp.lanes.lanes);
        add_from_table(disp_cmd, "min-perigee", disp.min_perigee_km);
        add_from_table(disp_cmd, "json", disp.json);
        disp_profile = add_profile(disp_cmd, disp.profile);
        command_vehicle(disp_cmd);
        spacecraft_options.push_back(add_spacecraft(disp_cmd, spacecraft_kg));
        engine_out_options.push_back(add_from_table(disp_cmd, "engine-out", engine_out));
        add_allow_overdraw(disp_cmd, disp.allow_overdraw);
        // The angle is passed as optional because the loop in the callback below already demands
        // it when the law needs one.
        const auto guidance_check = add_guidance(disp_cmd, disp.guidance, study[1], false, &disp.min_perigee_km);
        // The first four make a study unless the files of one are given;
        // closed-loop guidance asks for no angle.
        disp_cmd->callback([study, files, guidance_check, &disp] {
            // With --summarize given the loop does not run at all. Without it, giving only
            // --turn-time, --runs and --seed stops at i = 1 and asks for --maxa, unless the law is
            // "orbit". The law is already settled here, since --orbit's own function has run by
            // then.
            for (int i = 0; i < 4 && files->count() == 0; ++i)
                if (study[i]->count() == 0 && !(i == 1 && disp.guidance.law == "orbit"))
                    throw CLI::RequiredError(study[i]->get_name() + " (or --summarize FILE...)");
            guidance_check();
        });
    }

    SizeOptions size;
    CLI::App* size_cmd =
        app.add_subcommand("size", find_command("size").help);
    add_from_table(size_cmd, "turn-time", size.turn_time_s)->required();
    add_solve_goal(size_cmd, size.target_km, size.tolerance_m);
    add_from_table(size_cmd, "min-perigee", size.min_perigee_km);
    {
        const auto guidance_check = add_guidance(size_cmd, size.guidance, nullptr, false, &size.min_perigee_km);
        // The options are found by name, so add_solve_goal must come first: get_option throws for
        // an option not yet declared.
        const std::vector<CLI::Option*> of_written{size_cmd->get_option("--target"), size_cmd->get_option("--tolerance")};
        // A command has a single callback, and setting another would replace it. The guidance
        // check is therefore called from inside this one, and first, so a faulty orbit is named
        // before a goal that conflicts with it.
        size_cmd->callback([guidance_check, of_written, &size] {
            guidance_check();
            // Closed-loop guidance flies each iteration to the orbit itself.
            for (const CLI::Option* o : of_written)
                if (o->count() > 0 && size.guidance.target())
                    throw CLI::ValidationError(o->get_name(), "is the written law's average altitude: under closed-loop guidance each iteration flies to the target orbit");
        });
    }
    add_from_table(size_cmd, "out", size.out);
    CLI::Option* size_profile = add_profile(size_cmd, size.profile);
    add_allow_overdraw(size_cmd, size.allow_overdraw);
    command_vehicle(size_cmd);
    add_from_table(size_cmd, "json", size.json);

    TradeOptions trade;
    // A comma-separated list, split into trade.figures only when the trade command is dispatched.
    std::string trade_figures_text;
    CLI::App* trade_cmd = app.add_subcommand("trade", find_command("trade").help);
    add_from_table(trade_cmd, "turn-time", trade.turn_time_s)->required();
    add_solve_goal(trade_cmd, trade.target_km, trade.tolerance_m);
    add_from_table(trade_cmd, "min-perigee", trade.min_perigee_km);
    add_from_table(trade_cmd, "figures", trade_figures_text);
    add_from_table(trade_cmd, "jobs", trade.jobs);
    add_from_table(trade_cmd, "payload", trade.payload);
    {
        const auto guidance_check = add_guidance(trade_cmd, trade.guidance, nullptr, false, &trade.min_perigee_km);
        // The guidance check has to pass before the law is compared with --payload, so a malformed
        // combination is reported as such first.
        trade_cmd->callback([guidance_check, &trade, trade_cmd] {
            guidance_check();
            if (trade.guidance.law == "orbit" && !trade.payload) {
                // Names the option the user actually typed: --orbit alone has set the law to
                // "orbit" too, and blaming --guidance would point at something not on the command
                // line.
                if (trade_cmd->get_option("--guidance")->count() == 0)
                    throw CLI::ValidationError("--orbit", "needs --payload: the sizing's trade flies the written law");
                throw CLI::ValidationError("--guidance", "orbit needs --payload: the sizing's trade flies the written law");
            }
        });
    }
    add_from_table(trade_cmd, "csv", trade.csv);
    CLI::Option* trade_profile = add_profile(trade_cmd, trade.profile);
    add_allow_overdraw(trade_cmd, trade.allow_overdraw);
    command_vehicle(trade_cmd);
    add_from_table(trade_cmd, "json", trade.json);

    PayloadOptions payload;
    CLI::Option* payload_profile = nullptr;
    CLI::App* payload_cmd = app.add_subcommand("payload", find_command("payload").help);
    // Text and not a number, because the word "best" is accepted as well. Which of the two it is
    // gets decided at dispatch, after the check below has passed it.
    std::string payload_turn_time;
    {
        const OptionRow& turn_time = *find_option("payload", "turn-time");
        payload_cmd->add_option("--turn-time", payload_turn_time, turn_time.help)
            ->type_name(turn_time.value_name)
            ->required()
            ->check([&turn_time](const std::string& v) { return turn_time_or_best_fault(turn_time, v); });
        const std::vector<CLI::Option*> of_written{add_from_table(payload_cmd, "target", payload.target_km),
                                                   add_from_table(payload_cmd, "tolerance", payload.tolerance_m)};
        add_from_table(payload_cmd, "min-perigee", payload.min_perigee_km);
        engine_out_options.push_back(add_from_table(payload_cmd, "engine-out", engine_out));
        const auto guidance_check = add_guidance(payload_cmd, payload.guidance, nullptr, false, &payload.min_perigee_km);
        CLI::Option* runs = add_from_table(payload_cmd, "runs", payload.runs);
        // Gathers the options refused without --runs. --jobs is deliberately not added to it, so
        // it is accepted either way.
        std::vector<CLI::Option*> of_runs{add_from_table(payload_cmd, "seed", payload.seed)};
        // CLI11 runs checks before an option's function, so parse_confidence is given only text
        // that option_fault let through. Without the option payload.confidence keeps its initial
        // value.
        const OptionRow& confidence = row_of(payload_cmd, "confidence");
        of_runs.push_back(payload_cmd->add_option_function<std::string>(
                       "--confidence", [&payload](const std::string& v) { parse_confidence(v, payload.confidence); }, confidence.help)
            ->check(CLI::Validator([&confidence](std::string& v) { return option_fault(confidence, v); }, ""))
            ->type_name(confidence.value_name));
        of_runs.push_back(add_from_table(payload_cmd, "sigma", payload.sigmas));
        add_from_table(payload_cmd, "jobs", payload.jobs);
        of_runs.push_back(add_from_table(payload_cmd, "exact", payload.lanes.exact));
        of_runs.push_back(add_from_table(payload_cmd, "lanes", payload.lanes.lanes));
        // What only dispersed runs use would be ignored without them.
        payload_cmd->callback([guidance_check, runs, of_runs, of_written, &payload] {
            guidance_check();
            // Closed-loop guidance holds the nominal flight to the orbit itself.
            for (const CLI::Option* o : of_written)
                if (o->count() > 0 && payload.guidance.target())
                    throw CLI::ValidationError(o->get_name(), "is the written law's average altitude: under closed-loop guidance the nominal flight is held to the target orbit within 0.1 km");
            // For instance --seed 7 without --runs has a count of 1 against 0 and is refused,
            // naming --seed. Counts are compared and not values, so even an option given with its
            // default value is caught.
            for (const CLI::Option* o : of_runs)
                if (o->count() > 0 && runs->count() == 0)
                    throw CLI::ValidationError(o->get_name(), "needs --runs: without dispersed runs there is the nominal payload alone");
        });
        payload_profile = add_profile(payload_cmd, payload.profile);
        command_vehicle(payload_cmd);
        add_allow_overdraw(payload_cmd, payload.allow_overdraw);
        add_from_table(payload_cmd, "json", payload.json);
        add_from_table(payload_cmd, "csv", payload.csv);
        add_from_table(payload_cmd, "trajectory-json", payload.trajectory_json);
    }

#ifdef ASCENT_HAVE_NLOPT
    // The command exists only in builds with NLopt. Elsewhere "optimize" is a leftover word and is
    // reported as not a command. The profile hand-down and the dispatch below need the same
    // condition, as they use these variables.
    OptimizeOptions optimize;
    std::string optimize_free;
    CLI::Option* optimize_profile = nullptr;
    CLI::App* optimize_cmd = app.add_subcommand("optimize", find_command("optimize").help);
    {
        // The lambdas below capture p by reference and are called after this block has ended. That
        // holds because they refer to optimize.payload itself, which lives as long as the
        // function.
        PayloadOptions& p = optimize.payload;
        add_from_table(optimize_cmd, "turn-time", p.turn_time_s)->required();
        add_from_table(optimize_cmd, "min-perigee", p.min_perigee_km);
        const auto guidance_check = add_guidance(optimize_cmd, p.guidance, nullptr, false, &p.min_perigee_km);
        add_from_table(optimize_cmd, "free", optimize_free);
        engine_out_options.push_back(add_from_table(optimize_cmd, "engine-out", engine_out));
        add_from_table(optimize_cmd, "out", optimize.out);
        add_from_table(optimize_cmd, "csv", p.csv);
        add_from_table(optimize_cmd, "start-csv", optimize.start_csv);
        CLI::Option* runs = add_from_table(optimize_cmd, "runs", p.runs);
        // The same rule as for payload: these options are refused unless --runs is given, and
        // --jobs stays outside the list.
        std::vector<CLI::Option*> of_runs{add_from_table(optimize_cmd, "seed", p.seed)};
        const OptionRow& confidence = row_of(optimize_cmd, "confidence");
        of_runs.push_back(optimize_cmd->add_option_function<std::string>(
                       "--confidence", [&p](const std::string& v) { parse_confidence(v, p.confidence); }, confidence.help)
            ->check(CLI::Validator([&confidence](std::string& v) { return option_fault(confidence, v); }, ""))
            ->type_name(confidence.value_name));
        of_runs.push_back(add_from_table(optimize_cmd, "sigma", p.sigmas));
        add_from_table(optimize_cmd, "jobs", p.jobs);
        of_runs.push_back(add_from_table(optimize_cmd, "exact", p.lanes.exact));
        of_runs.push_back(add_from_table(optimize_cmd, "lanes", p.lanes.lanes));
        optimize_cmd->callback([guidance_check, runs, of_runs, &p] {
            guidance_check();
            for (const CLI::Option* o : of_runs)
                if (o->count() > 0 && runs->count() == 0)
                    throw CLI::ValidationError(o->get_name(), "needs --runs: without dispersed runs there is the nominal payload alone");
        });
        optimize_profile = add_profile(optimize_cmd, p.profile);
        command_vehicle(optimize_cmd);
        add_allow_overdraw(optimize_cmd, p.allow_overdraw);
        add_from_table(optimize_cmd, "json", p.json);
    }
#endif

    CLI::App* vehicle_cmd = app.add_subcommand("vehicle", find_command("vehicle").help);
    command_vehicle(vehicle_cmd);

    // Has to follow the last declaration, as it reaches only the options and commands that exist
    // when it is called.
    name_values(app);

    // Arguments nobody takes are collected rather than refused at once, so
    // that a misspelt option is named before the required one it left out.
    app.allow_extras();
    // A CLI11 command copies this setting from its parent when it is created, so setting it on the
    // root now does not reach the commands already declared.
    for (CLI::App* command : app.get_subcommands({})) command->allow_extras();
    // Given, even as an empty name: that is a file not found, as for the profile.
    bool vehicle_given = false;
    // Since extras are allowed, the parse itself succeeds over leftovers, and the line after it
    // turns the first one into an error. Errors thrown further down in this block end in the same
    // handlers as the parser's own.
    try {
        app.parse(argc, argv);
        if (const std::string wrong = unexpected_argument(app); !wrong.empty()) throw CLI::ExtrasError(wrong, CLI::ExitCodes::ExtrasError);
        vehicle_given = root_vehicle->count() > 0;
        // The command's own --vehicle wins over the root's: ascent --vehicle a fly --vehicle b
        // flies b. Only the command given can have a count above 0, so at most one entry applies.
        for (auto [own, value] : vehicle_options)
            if (own->count() > 0) vehicle_name = *value, vehicle_given = true;
        // `ascent --profile P COMMAND` names the profile of the command too.
        for (auto [own, value] : {std::pair{fly_profile, &fly.profile}, std::pair{solve_profile, &solve.profile},
                                  std::pair{sweep_profile, &sweep.profile}, std::pair{disp_profile, &disp.profile},
                                  std::pair{size_profile, &size.profile}, std::pair{trade_profile, &trade.profile},
                                  std::pair{payload_profile, &payload.profile}})
            if (root_profile->count() > 0 && own->count() == 0) *value = profile;
#ifdef ASCENT_HAVE_NLOPT
        // Handled apart from the list above because optimize_profile exists only in builds with
        // NLopt.
        if (root_profile->count() > 0 && optimize_profile->count() == 0) optimize.payload.profile = profile;
#endif
        // Without the sweep command `range` is empty and must not be checked. Here the check left
        // out at declaration is made up for, and the text is parsed only after passing it.
        if (*sweep_cmd) {
            if (const std::string why = option_fault(row_of(sweep_cmd, "turn-time"), range); !why.empty())
                throw CLI::ValidationError("--turn-time", why);
            parse_turn_time_range(range, sweep);
        }
    } catch (const CLI::Success& e) {
        // Help and version go out as every other output does, checked.
        std::ostringstream text;
        // CLI::Success derives from CLI::ParseError, so this handler must stay ahead of the next
        // one, or --help would be reported as misuse. app.exit writes the text into the string and
        // gives the status to return.
        const int status = app.exit(e, text, text);
        return with_failure_path(err_sink, [] {}, [&] {
            TextOut out(descriptor_sink(1, "standard output"));
            out.text(text.str());
            out.close();
            return status;
        });
    } catch (const CLI::ParseError& e) {
        // A value refused says more than what is left over after it, and a
        // misspelt name more than the option it failed to give.
        const std::string wrong = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr ? unexpected_argument(app) : "";
        return report_misuse(err_sink, app.get_subcommands().empty() ? std::string() : app.get_subcommands().front()->get_name(),
                             wrong.empty() ? plainly(e.what()) : wrong);
    }

    // Read once, before anything is written; a file that cannot fly stops here.
    VehicleFile vehicle{nominal_vehicle, {}};
    // Without a name the nominal vehicle, with no sigmas from a file, is what every command gets.
    // A nonzero status ends the run here.
    if (vehicle_given) {
        const int status = with_failure_path(err_sink, [] {}, [&] {
            vehicle = read_vehicle_file(files, vehicle_name);
            return 0;
        });
        if (status != 0) return status;
    }
    // Applied after the file is read, so the spacecraft goes onto the vehicle named there, and
    // before the engine check, which then sees the vehicle with its spacecraft. At most one of
    // these options has been given.
    for (const CLI::Option* o : spacecraft_options)
        if (o->count() > 0) vehicle.vehicle = vehicle.vehicle.with_spacecraft(spacecraft_kg);
    for (const CLI::Option* o : engine_out_options)
        if (o->count() > 0) {
            // This needs the vehicle itself, so it cannot be a check during the parse, and its
            // misuse is reported directly instead of thrown. --engine-out belongs to commands
            // only, so a parsed command is there for front() to name.
            const OptionMisuse m = engine_out_misuse(engine_out, vehicle.vehicle);
            if (!m.option.empty())
                return report_misuse(err_sink, app.get_subcommands().front()->get_name(), "--" + m.option + ": " + m.why);
        }
    // Takes the address of the local vehicle, which must live until the command returns. isatty(2)
    // asks whether standard error, not standard output, is a terminal.
    CommandIo io{descriptor_sink(1, "standard output"), err_sink, files, ::isatty(2) == 1, choose_charsets(charset, 1),
                 &vehicle.vehicle, quiet};
    io.vehicle_file = vehicle_name;
    // An App converts to true when it was parsed, and at most one command can be, so the order of
    // these tests does not change which one runs.
    if (*vehicle_cmd) return run_vehicle(vehicle_name, vehicle.sigmas, io);
    if (*size_cmd) return run_size(size, io);
    if (*trade_cmd) {
        std::size_t start = 0;
        // The text never changes, so the loop ends only by the break. "a,b" gives "a" from 0, then
        // start is 2, no comma is found and substr takes the rest, "b". An empty text adds
        // nothing, while "a," adds "a" and an empty name.
        while (!trade_figures_text.empty()) {
            const std::size_t comma = trade_figures_text.find(',', start);
            trade.figures.push_back(trade_figures_text.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return run_trade(trade, io);
    }
    // Done whichever command is left at this point, but it matters only to run_dispersions, the
    // one call below that is given disp.
    file_sigmas_first(disp.sigmas, vehicle.sigmas);
    if (*payload_cmd) {
        payload.best_turn_time = payload_turn_time == "best";
        // The text passed turn_time_or_best_fault during the parse, so what is not "best" is a
        // number here. With "best" payload.turn_time_s is left at its initial value.
        if (!payload.best_turn_time) parse_real(payload_turn_time, payload.turn_time_s);
        file_sigmas_first(payload.sigmas, vehicle.sigmas);
        return run_payload(payload, io);
    }
#ifdef ASCENT_HAVE_NLOPT
    if (*optimize_cmd) {
        std::size_t start = 0;
        // Splits on commas as for trade's figures: an empty text leaves optimize.free as it was.
        while (!optimize_free.empty()) {
            const std::size_t comma = optimize_free.find(',', start);
            optimize.free.push_back(optimize_free.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        file_sigmas_first(optimize.payload.sigmas, vehicle.sigmas);
        return run_optimize(optimize, io);
    }
#endif
    if (*fly_cmd) return run_fly(fly, io);
    if (*solve_cmd) return run_solve(solve, io);
    if (*sweep_cmd) return run_sweep(sweep, io);
    if (*plot_cmd) return run_plot(plot, io);
    if (*disp_cmd) return run_dispersions(disp, io);
    // Reached only without a command, so the root's profile, character set and vehicle are used
    // directly. The output is moved out of io, which must not be written to afterwards.
    return run_program(descriptor_source(0, "standard input"), std::move(io.out), err_sink, files, profile, io.charsets,
                       vehicle.vehicle, vehicle_name);
}

}  // namespace ascent
