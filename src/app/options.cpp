/*
 * Holds one table of options and one of commands, with the checks and texts drawn from them.
 * table() builds the option rows once, on first use; find_option() picks a row by command and
 * name, option_fault() judges a text against it and option_doc() lists a command's rows as
 * keywords. The checks return an empty string for good input and otherwise the message to show.
 * Rows carry bare character pointers, so a text that is computed has to be stored beside them
 * before its pointer is taken.
 */
#include "app/options.hpp"

#include <cmath>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "analysis/dispersion.hpp"
#ifdef ASCENT_HAVE_NLOPT
#include "analysis/optimize.hpp"
#endif
#include "analysis/sweep.hpp"
#include "app/commands.hpp"
#include "formats/plot.hpp"
#include "formats/vehicle_file.hpp"
#include "integrator/lane_block.hpp"
#include "io/files.hpp"
#include "io/shortest.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"

namespace ascent {

namespace {

// The most threads a command runs on.
constexpr std::uint64_t max_jobs = 4096;

// The texts are in a deque because adding to its end leaves the strings already there in place,
// and so does moving the whole deque out of the lambda. In a vector a short string would move with
// its characters when the vector grew, and the pointers in the rows would dangle.
struct Table {
    std::deque<std::string> texts;  // the defaults and helps that are computed, kept for the pointers
    std::vector<OptionRow> rows;
};

// The static is built by the first call, even when threads race to it, and is const afterwards.
// Pointers and spans into its rows therefore stay good for the rest of the run.
const Table& table() {
    static const Table t = [] {
        Table t;
        using K = OptionKind;
        // A bound left as constructed counts as not given, and number_fault() lets that side pass.
        const Bound none;
        const auto n = Bound::real;
        const auto c = Bound::whole;
        const char* turn_time = "Turn time (s), at least 1";
        const char* min_perigee = "Lowest perigee that counts as orbit (km)";
        const char* spacecraft =
            "Fly a fixed vehicle carrying this spacecraft mass (kg): the stack above the core is its parts and the spacecraft, "
            "no stage is sized and each burns no more than its load";
        const char* threads = "Threads (default: every core)";
        // The text is copied into the deque because the Bound here is gone at the end of the
        // statement. The pointer is then taken from the stored copy.
        t.texts.push_back(c(max_lanes).text());
        const char* max_lanes_text = t.texts.back().c_str();
        const char* lanes = "Runs a thread flies side by side in the lanes of its vector step; the figures are the same for any";
        const char* target = "Average orbit altitude to reach (km)";
        const char* tolerance = "How close the average must come (m)";
        // The target may be 0 or 1e6 itself, as its bounds are included. The tolerance has them
        // excluded, so 0 is refused, and it has no upper bound.
        auto goal = [&](const char* command) {
            t.rows.push_back({command, "target", K::number, "KM", "km", n(0), n(1e6), false, "200", target});
            t.rows.push_back({command, "tolerance", K::number, "M", "m", n(0), none, true, "1", tolerance});
        };
        const char* charset =
            "Bytes of the signs for degree, plus-minus and squared everywhere (default: utf8 on a UTF-8 terminal, else cp437 on "
            "the console and latin1 in files)";
        const char* guidance =
            "Steering of the guided burns: maxa (the written law, by the maximum angle of attack) or orbit (closed-loop to --orbit)";
        auto law = [&](const char* command) {
            t.rows.push_back({command, "guidance", K::choice, "LAW", "", none, none, false, "maxa", guidance, true, "maxa,orbit"});
        };
        // The last false marks this row as not for the module; the same option of fly leaves that
        // field out.
        t.rows.push_back({"ascent", "charset", K::choice, "SET", "", none, none, false, "", charset, true, "utf8,latin1,cp437", false});

        t.rows.push_back({"fly", "turn-time", K::number, "S", "s", n(1), n(1e9), false, "",
                          "Length of the pitch-over manoeuvre (s), at least 1"});
        // Beyond a right angle the thrust would point backwards.
        t.rows.push_back({"fly", "maxa", K::number, "DEG", "deg", n(-90), n(90), true, "",
                          "Maximum angle of attack of the guided burns (deg), inside (-90, 90); required by --guidance maxa"});
        // No bounds are given, so a perigee of 0 or below is accepted here.
        t.rows.push_back({"fly", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        law("fly");
        t.rows.push_back({"fly", "charset", K::choice, "SET", "", none, none, false, "", charset, true, "utf8,latin1,cp437"});
        t.rows.push_back({"fly", "spacecraft", K::number, "KG", "kg", n(0), n(1e9), false, "", spacecraft});

        t.rows.push_back({"solve", "turn-time", K::number, "S", "s", n(1), n(1e9), false, "", turn_time});
        goal("solve");
        t.rows.push_back({"solve", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});

        // The default is left blank since it is a count of the machine's cores; optimize() takes
        // default_jobs() when jobs is 0.
        t.rows.push_back({"sweep", "jobs", K::whole, "N", "", c(1), c(max_jobs), false, "", threads});
        t.rows.push_back({"sweep", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        goal("sweep");
        t.rows.push_back({"sweep", "min-cps-left", K::number, "KG", "kg", none, none, false, "",
                          "Least CPS propellant left after the insertion for a turn time to qualify (kg; default: any "
                          "within the load, which no run may overdraw)"});
        law("sweep");
        t.rows.push_back({"sweep", "spacecraft", K::number, "KG", "kg", n(0), n(1e9), false, "", spacecraft});

        t.rows.push_back({"dispersions", "turn-time", K::number, "S", "s", n(1), n(1e9), false, "", turn_time});
        t.rows.push_back({"dispersions", "maxa", K::number, "DEG", "deg", n(-90), n(90), true, "",
                          "Maximum angle of attack of the guided burns (deg), inside (-90, 90)"});
        t.rows.push_back({"dispersions", "runs", K::whole, "N", "", c(1), c(max_study_runs), false, "", "Runs in the study"});
        // The bounds are the full range of a 64-bit count, which a double can't hold exactly, so
        // whole rows are compared by count() and not by number().
        t.rows.push_back({"dispersions", "seed", K::whole, "N", "", c(0), c(UINT64_MAX), false, "",
                          "Seed of the draws: run i's factors depend on it and i alone"});
        t.rows.push_back({"dispersions", "jobs", K::whole, "N", "", c(1), c(max_jobs), false, "", threads});
        t.rows.push_back({"dispersions", "from-run", K::whole, "N", "", c(0), c(UINT64_MAX), false, "",
                          "Fly only the runs from this run number on (of the shard): the one an interrupted study names"});
        t.rows.push_back({"dispersions", "lanes", K::whole, "N", "", c(1), c(max_lanes), false, max_lanes_text, lanes});
        t.rows.push_back({"dispersions", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        law("dispersions");
        t.rows.push_back({"dispersions", "spacecraft", K::number, "KG", "kg", n(0), n(1e9), false, "", spacecraft});

        t.rows.push_back({"size", "turn-time", K::number, "S", "s", n(1), n(1e9), false, "", turn_time});
        goal("size");
        t.rows.push_back({"size", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        law("size");

        t.rows.push_back({"trade", "turn-time", K::number, "S", "s", n(1), n(1e9), false, "", turn_time});
        goal("trade");
        t.rows.push_back({"trade", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        t.rows.push_back({"trade", "jobs", K::whole, "N", "", c(1), c(max_jobs), false, "", threads});
        law("trade");

        // Its turn time may also be best, said in its own check.
        t.rows.push_back({"payload", "turn-time", K::number, "S", "s", n(1), n(1e9), false, "",
                          "Turn time (s), at least 1, or best: the one whose payload is largest"});
        // This row and the next differ from those of goal() in their help alone. The bounds and
        // defaults are the same, so a change to goal() has to be weighed here as well.
        t.rows.push_back({"payload", "target", K::number, "KM", "km", n(0), n(1e6), false, "200",
                          "Average orbit altitude the written law's angle is solved for (km)"});
        t.rows.push_back({"payload", "tolerance", K::number, "M", "m", n(0), none, true, "1", "How close that average must come (m)"});
        t.rows.push_back({"payload", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        law("payload");
        t.rows.push_back({"payload", "runs", K::whole, "N", "", c(1), c(max_study_runs), false, "",
                          "Dispersed runs, each searched for its own largest payload (default: none)"});
        t.rows.push_back({"payload", "seed", K::whole, "N", "", c(0), c(UINT64_MAX), false, "", "Seed of the draws, as for dispersions"});
        t.rows.push_back({"payload", "jobs", K::whole, "N", "", c(1), c(max_jobs), false, "", threads});
        t.rows.push_back({"payload", "lanes", K::whole, "N", "", c(1), c(max_lanes), false, max_lanes_text, lanes});

        // The module flies a fixed vehicle for every command; the command
        // line gives the commands that search or size none. payload searches
        // the spacecraft itself.
        for (const char* command : {"solve", "size", "trade"})
            t.rows.push_back({command, "spacecraft", K::number, "KG", "kg", n(0), n(1e9), false, "", spacecraft, false});

        // The files, flags, patterns and lists, by command in the order of its help.
        auto file = [&](const char* command, const char* name, const char* help, const char* default_text = "",
                        bool module = true, const char* value = "FILE", OptionCheck check = nullptr) {
            // The row keeps the pointers it is given, so help and default_text must be literals or
            // texts stored in t.texts. The true after the help is false in the spacecraft rows of
            // the loop above, which the command line does not offer.
            t.rows.push_back({command, name, K::file, value, "", none, none, false, default_text, help, true, "", module, check});
        };
        auto flag = [&](const char* command, const char* name, const char* help, bool module = true) {
            t.rows.push_back({command, name, K::flag, "", "", none, none, false, "", help, true, "", module});
        };
        // For rows whose text is judged by a function of their own rather than by bounds. The kind
        // is a parameter so that sigma can be a list; a null check, as for plot's title, accepts
        // whatever is given.
        auto pattern = [&](const char* command, const char* name, const char* value, const char* help, OptionCheck check,
                           bool module = true, OptionKind kind = K::pattern, const char* default_text = "") {
            t.rows.push_back({command, name, kind, value, "", none, none, false, default_text, help, true, "", module, check});
        };
        const char* profile = "Thrust profile of one booster: time (s) and vacuum thrust (N) a line";
        const char* vehicle =
            "Vehicle description (TOML) naming the figures that differ from the shipped ones; see ascent vehicle";
        const char* overdraw = "Fly a profile that burns more than the booster load before the separation; its runs are unsound";
        const char* orbit = "Target orbit of --guidance orbit: PERIGEExAPOGEE altitudes (km), e.g. 200x200";
        const char* json = "Write the result as one JSON object on standard output";
        const char* quiet = "No progress line on standard error";
        const char* exact =
            "Fly every step by itself, as fly does, not side by side in vector lanes: slower, and with every sigma 0 each run "
            "is fly's to the bit";
        // The second text added to the deque; max_lanes_text still points at the first, which has
        // not moved.
        t.texts.push_back(dispersion_sigma_help());
        const char* sigma = t.texts.back().c_str();
        // What every command that flies takes beside its own.
        auto flown = [&](const char* command) {
            file(command, "profile", profile, "s1.dat");
            file(command, "vehicle", vehicle);
            flag(command, "allow-overdraw", overdraw);
            // command is a bare pointer, so it is made a string to compare the characters and not
            // the addresses. The false at the end keeps json to the command line.
            flag(command, "json", std::string(command) == "dispersions" ? "Write the summary as one JSON object on standard output"
                                  : std::string(command) == "fly" ? "Write the result record as one JSON object on standard output"
                                                                  : json,
                 false);
        };

        file("ascent", "profile", profile, "s1.dat", false);
        file("ascent", "vehicle", vehicle, "", false);

        const char* engine_out =
            "Fail one engine of the core or upper stage at mission time T (s): from then it flies on the others, the guidance "
            "told; needs the stage's engines in the vehicle file";
        pattern("fly", "orbit", "PxA", orbit, orbit_fault);
        pattern("fly", "engine-out", "STAGE@T", engine_out, engine_out_fault);
        flag("fly", "tli", "Fly the trans-lunar injection too");
        file("fly", "out", "Output file for the table and reports; also writes speed.dat, height.dat, accel.dat, dynpres.dat");
        flown("fly");
        file("fly", "csv", "Write every row at full precision, with its kind, phase and events, as CSV");
        file("fly", "trajectory-json", "Write every row, the events and the result record as JSON");
        file("fly", "resized", "Write the vehicle file of the upper stage this run's sizing designed, to be flown with --vehicle");

        flown("solve");
        pattern("solve", "orbit", "PxA",
                "Solve the turn time and the angle together for this orbit, PERIGEExAPOGEE (km), from --turn-time; within 100 m on each",
                orbit_fault);

        pattern("sweep", "turn-time", "FROM:TO:STEP", "Turn times FROM:TO:STEP (s), each at least 1", turn_time_range_fault);
        flag("sweep", "quiet", quiet, false);
        pattern("sweep", "orbit", "PxA", orbit, orbit_fault);
        file("sweep", "csv", "Also write one CSV row per turn time to this file");
        file("sweep", "resume",
             "The CSV of an interrupted sweep of these steps: its turn times are not flown again, and the table and the CSV are "
             "the whole sweep's",
             "", false);
        flown("sweep");

        // The module draws nothing.
        file("plot", "csv",
             "A trajectory written by fly --csv (default: the data files of a dialogue); given again, the trajectories are drawn "
             "overlaid, each named by its file",
             "", false);
        file("plot", "data", "Folder of speed.dat, height.dat, accel.dat and dynpres.dat", ".", false, "DIR");
        file("plot", "session", "The dialogue's output file, for the separations and the answers", "", false);
        // Judged twice: first that the text is no option, then that its ending names a format the
        // picture can be drawn in.
        file("plot", "out", "The picture: PNG for a name ending in .png, SVG for one ending in .svg", "ascent.png", false, "FILE",
             picture_name_fault);
        pattern("plot", "size", "WxH", "WIDTHxHEIGHT in pixels", picture_size_fault, false, K::pattern, "1200x900");
        pattern("plot", "title", "TEXT", "Title above the panels", nullptr, false);
        file("plot", "sweep", "Draw a study instead: the CSV of sweep --csv (SC_M, perigee and apogee against turn time)", "", false);
        file("plot", "dispersions",
             "Draw a study instead: the CSV of dispersions --csv (histograms, and each figure against the factor that moves it most)",
             "", false);

        file("dispersions", "summarize", "Merge the CSV files of a study's shards into its summary; flies nothing");
        pattern("dispersions", "sigma", "NAME=VALUE", sigma, sigma_fault, true, K::list);
        pattern("dispersions", "shard", "K/M", "Fly only the runs i = K (mod M)", shard_fault);
        file("dispersions", "csv", "Also write one CSV row per run to this file");
        flag("dispersions", "quiet", quiet, false);
        flag("dispersions", "exact", exact);
        flown("dispersions");
        pattern("dispersions", "orbit", "PxA", orbit, orbit_fault);
        pattern("dispersions", "engine-out", "STAGE@T", engine_out, engine_out_fault);

        pattern("size", "orbit", "PxA", orbit, orbit_fault);
        file("size", "out", "Write the final vehicle file");
        flown("size");

        pattern("trade", "figures", "A,B,...", "Figures to trade, table.key separated by commas (default: all)", figures_fault);
        flag("trade", "payload",
             "Trade the payload the vehicle delivers as a fixed one (see payload) instead of the sizing's SC_M");
        pattern("trade", "orbit", "PxA", orbit, orbit_fault);
        file("trade", "csv", "Also write one CSV row per figure to this file");
        flown("trade");

        pattern("payload", "orbit", "PxA", orbit, orbit_fault);
        pattern("payload", "engine-out", "STAGE@T", engine_out, engine_out_fault);
        pattern("payload", "confidence", "C", "Share of the runs that must deliver: 99%, 0.99 or 3sigma (99.865 %); default 99%",
                confidence_fault);
        pattern("payload", "sigma", "NAME=VALUE", "As for dispersions", sigma_fault, true, K::list);
        flag("payload", "exact", exact);
        flown("payload");
        file("payload", "csv", "Write the flight of the nominal payload found as fly --csv writes it");
        file("payload", "trajectory-json", "Write the flight of the nominal payload found as fly --trajectory-json writes it");

#ifdef ASCENT_HAVE_NLOPT
        // These rows exist only in a build with NLopt, as the two limits come from the header
        // included under the same condition. They replace the 1 to 1e9 that the other commands
        // allow for a turn time.
        t.rows.push_back({"optimize", "turn-time", K::number, "S", "s", n(optimize_turn_time_low_s), n(optimize_turn_time_high_s),
                          false, "", "Turn time the search starts from (s), from 1 to 20; it is always free"});
        t.rows.push_back({"optimize", "min-perigee", K::number, "KM", "km", none, none, false, "100", min_perigee});
        // A choice of one: option_fault() refuses maxa with the words not in {orbit}, and the
        // default spares the user from giving the option.
        t.rows.push_back({"optimize", "guidance", K::choice, "LAW", "", none, none, false, "orbit",
                          "Steering of the guided burns: orbit (closed-loop to --orbit), the only one the search flies", true,
                          "orbit"});
        t.rows.push_back({"optimize", "runs", K::whole, "N", "", c(1), c(max_study_runs), false, "",
                          "Dispersed runs at the optimum, for its payload at the confidence beside the nominal one"});
        t.rows.push_back({"optimize", "seed", K::whole, "N", "", c(0), c(UINT64_MAX), false, "", "Seed of the draws, as for dispersions"});
        t.rows.push_back({"optimize", "jobs", K::whole, "N", "", c(1), c(max_jobs), false, "", threads});
        t.rows.push_back({"optimize", "lanes", K::whole, "N", "", c(1), c(max_lanes), false, max_lanes_text, lanes});
        pattern("optimize", "orbit", "PxA", "Target orbit: PERIGEExAPOGEE altitudes (km), e.g. 200x200; needs --guidance orbit", orbit_fault);
        pattern("optimize", "engine-out", "STAGE@T", engine_out, engine_out_fault);
        // The default is written out in the help alone; freed() takes it from the by_default marks
        // of the figures, so the two have to be changed together.
        pattern("optimize", "free", "A,B,...",
                "Figures to free beside the turn time, table.key separated by commas (default: plan.pitch_over_altitude, "
                "plan.pitch_rate, guidance.cps_share, guidance.max_alpha_in_air; guidance.dense_air may be added)",
                free_fault);
        pattern("optimize", "confidence", "C", "As for payload; default 99%", confidence_fault);
        pattern("optimize", "sigma", "NAME=VALUE", "As for dispersions", sigma_fault, true, K::list);
        flag("optimize", "exact", exact);
        flown("optimize");
        file("optimize", "out", "Write the optimum as a vehicle file, flown to the same payload by payload --vehicle at its turn time");
        file("optimize", "csv", "Write the flight of the optimum's payload as fly --csv writes it");
        file("optimize", "start-csv", "The same of the start's, to be drawn with the optimum's by plot --csv START --csv OPTIMUM");
#endif

        file("vehicle", "vehicle", vehicle);
        return t;
    }();
    return t;
}

// A bound as the messages write it: the largest count as 2^64 - 1.
std::string bound_words(const OptionRow& o, const Bound& b) {
    if (o.kind == OptionKind::whole && b.count() == UINT64_MAX) return "2^64 - 1";
    return b.text();
}

}  // namespace

// Its shortest text, the exponent bare: 1e9 rather than 1000000000 or 1e+09.
Bound Bound::real(double x) {
    Bound b;
    b.given_ = true;
    b.number_ = x;
    std::string text = shortest(x);
    if (const std::size_t e = text.find('e'); e != std::string::npos) {
        // From 1e+09 the sign goes first and then the leading zero, giving 1e9; from 1e-05 the
        // minus stays and the result is 1e-5.
        if (text[e + 1] == '+') text.erase(e + 1, 1);
        // The first digit of the exponent, past a minus if there is one. The loop below stops at
        // the last character, so an exponent of zeros keeps one of them.
        const std::size_t digits = text[e + 1] == '-' ? e + 2 : e + 1;
        while (text[digits] == '0' && digits + 1 < text.size()) text.erase(digits, 1);
    }
    // copy() writes no ending zero, so one place is kept free for it and text_ has to be zeroed
    // beforehand. A text too long for the array would be cut.
    text.copy(b.text_, sizeof b.text_ - 1);
    return b;
}

// Keeps the number twice: count_ is exact, while number_ may be rounded above 2^53. real() sets no
// count_, so whole rows must take their bounds from here.
Bound Bound::whole(std::uint64_t n) {
    Bound b;
    b.given_ = true;
    b.count_ = n;
    b.number_ = static_cast<double>(n);
    std::to_string(n).copy(b.text_, sizeof b.text_ - 1);
    return b;
}

std::span<const OptionRow> option_table() { return table().rows; }

// The array is static so that the span and the references taken from it outlive the call. A build
// without NLopt drops optimize here together with its option rows.
std::span<const CommandRow> command_table() {
    static const CommandRow commands[] = {
        {"ascent",
         "Ascent of a four-stage launch vehicle to a 200 km orbit and on to the Moon.\n"
         "Without a command: the interactive dialogue on standard input."},
        {"fly", "Fly one run from the given answers"},
        {"solve", "Find the maximum angle of attack that reaches the target average altitude"},
        {"sweep", "Solve a range of turn times and pick the one leaving the most SC_M"},
        {"plot", "Draw altitude, speed, acceleration and dynamic pressure against time with gnuplot"},
        {"dispersions", "Fly many runs of one set of answers, the vehicle's figures dispersed"},
        {"size", "Solve, resize the upper stage as the sizing designs it, fly it, until SC_M settles"},
        {"trade", "What 1 % of each figure of the vehicle is worth in SC_M, the angle solved anew for the target"},
        {"payload",
         "The largest spacecraft the vehicle, flown as a fixed one, delivers to the target; at a confidence over dispersed runs"},
#ifdef ASCENT_HAVE_NLOPT
        {"optimize", "The largest payload of the fixed vehicle to an orbit over the turn time and the figures that shape its ascent"},
#endif
        {"vehicle", "Print the vehicle description: the shipped one, or that of --vehicle"},
    };
    return commands;
}

// For names that are known to be in the table: an unknown one is taken as a mistake in the code
// and throws, which without NLopt holds for optimize as well. The reference stays valid, as the
// array is static.
const CommandRow& find_command(const std::string& name) {
    for (const CommandRow& c : command_table())
        if (name == c.name) return c;
    throw std::logic_error(name + " is not in the table of commands");
}

// An option that takes a file name would otherwise swallow the option
// after it: `--out --json` is a forgotten name, not a file called --json.
std::string file_name_fault(const std::string& text) {
    // rfind from position 0 can match only there, which makes it a test of the beginning. A single
    // dash passes, and so does ./--json, the way out that the message offers.
    return text.rfind("--", 0) == 0 ? "expected a file name, got the option " + text + " (write ./" + text + " for a file of that name)"
                                    : std::string();
}

std::string orbit_fault(const std::string& text) {
    OrbitTarget t;
    return read_orbit(text, t);
}

std::string engine_out_fault(const std::string& text) {
    EngineOut e;
    return read_engine_out(text, e);
}

std::string shard_fault(const std::string& text) {
    std::uint64_t k, m;
    return parse_shard(text, k, m) ? std::string() : "expected K/M with 0 <= K < M, got " + text;
}

std::string confidence_fault(const std::string& text) {
    double c = 0;
    if (!parse_confidence(text, c)) return "expected a share between 0 and 1, a percentage or Nsigma, got " + text;
    // It is printed to three decimals of a per cent, where every run or
    // none would be a promise no study of runs makes.
    auto printed = std::make_shared<std::string>();
    // The rounding is left to a writer instead of being worked out by hand. The string is shared
    // with the sink, so it can be read here once close() has passed the text on.
    TextOut out(std::make_unique<StringSink>(printed));
    out.real(c * 100, 1, 3);
    out.close();
    // 0.999996 becomes 99.9996 and prints as 100.000, so it is refused; 0.99999 prints as 99.999
    // and passes. At the other end 0.000004 is 0.0004 % and prints as 0.000.
    if (*printed == "100.000") return text + " would print as 100.000 %; a confidence must be below 99.9995 %";
    if (*printed == "0.000") return text + " would print as 0.000 %; a confidence must be at least 0.0005 %";
    return {};
}

std::string turn_time_range_fault(const std::string& text) {
    SweepOptions o;
    return parse_turn_time_range(text, o) ? std::string()
                                          : "expected FROM:TO:STEP with 1 <= FROM <= TO, STEP > 0 and at most " +
                                                std::to_string(max_turn_times) + " turn times, got " + text;
}

std::string figures_fault(const std::string& text) {
    std::size_t start = 0;
    for (;;) {
        // For a,b the comma is at 1, so the first piece is a and the next search starts at 2.
        // There none is found, and the count wraps to a very large number that substr cuts off at
        // the end of the text. A doubled or trailing comma leaves an empty piece, which is checked
        // as a name too.
        const std::size_t comma = text.find(',', start);
        if (const std::string why = trade_figure_fault(text.substr(start, comma - start)); !why.empty()) return why;
        if (comma == std::string::npos) return std::string();
        start = comma + 1;
    }
}

#ifdef ASCENT_HAVE_NLOPT
// Walks the list as figures_fault() does, against the figures that may be freed. freed() looks the
// names up once more, since it gets them as a list and not as this text.
std::string free_fault(const std::string& text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (const std::string why = free_figure_fault(text.substr(start, comma - start)); !why.empty()) return why;
        if (comma == std::string::npos) return std::string();
        start = comma + 1;
    }
}
#endif

std::string picture_size_fault(const std::string& text) {
    int w, h;
    return parse_size(text, w, h) ? std::string() : "expected WIDTHxHEIGHT, each from 100 to 10000, got " + text;
}

std::string picture_name_fault(const std::string& text) {
    return picture_format(text) != PictureFormat::none ? std::string() : "expected a name ending in .png or .svg, got " + text;
}

const char* option_kind_name(OptionKind kind) {
    // There is no default label, so that a compiler can warn of a kind added to the enum and not
    // here; such a kind would get the empty name after the switch.
    switch (kind) {
        case OptionKind::number: return "number";
        case OptionKind::whole: return "whole";
        case OptionKind::choice: return "choice";
        case OptionKind::file: return "file";
        case OptionKind::flag: return "flag";
        case OptionKind::pattern: return "pattern";
        case OptionKind::list: return "list";
    }
    return "";
}

// Both names must match, because one option name appears under several commands, at times with
// other bounds or defaults. The result is null when the command has no such option.
const OptionRow* find_option(const std::string& command, const std::string& name) {
    for (const OptionRow& o : option_table())
        if (command == o.command && name == o.name) return &o;
    return nullptr;
}

// From the table, jobs gives from 1 to 4096, turn-time of fly from 1 to 1e9 s, maxa between -90
// and 90 degrees, both excluded, and tolerance greater than 0. A number without bounds gives an
// empty text, which option_doc() replaces by a finite number.
std::string option_bounds(const OptionRow& o) {
    if (o.kind == OptionKind::choice) return std::string("one of {") + o.choices + "}";
    const std::string lo = bound_words(o, o.low), hi = bound_words(o, o.high);
    // Whole rows are taken to have both bounds, as those in the table do; one left out would be
    // printed as if it were there.
    if (o.kind == OptionKind::whole) return "from " + lo + " to " + hi;
    const std::string unit = std::string(o.unit) == "deg" ? "degrees" : o.unit;
    if (!o.low.given() && !o.high.given()) return "";
    // With one side open the unit is left out, and option_doc() adds it afterwards.
    if (!o.high.given()) return (o.bounds_excluded ? "greater than " : "at least ") + lo;
    if (!o.low.given()) return (o.bounds_excluded ? "less than " : "at most ") + hi;
    if (o.bounds_excluded) return "between " + lo + " and " + hi + " " + unit + ", both excluded";
    return "from " + lo + " to " + hi + " " + unit;
}

// Checked here rather than by CLI11: it reads nan, inf and hex floats as
// numbers, which an answer of the dialogue may be none of, and no option
// either; its ranges print the largest double in full and call 1e4 out of
// range of a count.
std::string option_fault(const OptionRow& o, const std::string& text) {
    if (o.kind == OptionKind::flag) return {};
    if (o.kind == OptionKind::file) {
        // A text that looks like an option is refused first, so a row's own check is not asked
        // about it.
        if (std::string why = file_name_fault(text); !why.empty()) return why;
        return o.check != nullptr ? o.check(text) : std::string();
    }
    if (o.kind == OptionKind::pattern || o.kind == OptionKind::list) return o.check != nullptr ? o.check(text) : std::string();
    if (o.kind == OptionKind::choice) {
        // With commas put round both, maxa is found in ,maxa,orbit, as a whole word and max is
        // not. A text with a comma is refused beforehand, or maxa,orbit would pass as one choice.
        // An empty text becomes two commas in a row and is not found.
        const std::string words = std::string(",") + o.choices + ",";
        const bool member = text.find(',') == std::string::npos && words.find("," + text + ",") != std::string::npos;
        return member ? std::string() : text + " not in {" + o.choices + "}";
    }
    if (o.kind == OptionKind::whole) {
        std::uint64_t n = 0;
        // Compared as integers, so that the largest count is told from its neighbour, which as
        // doubles would be equal.
        const bool fits = parse_count(text, n) && n >= o.low.count() && n <= o.high.count();
        return fits ? std::string() : "expected a whole number " + option_bounds(o) + ", got " + text;
    }
    double x = 0;
    if (!parse_real(text, x)) return "expected a finite decimal number, got " + text;
    return number_fault(o, x, text);
}

std::string number_fault(const OptionRow& o, double x, const std::string& text) {
    // Tested first because a row without bounds lets both sides pass, and NaN or infinity would
    // otherwise get through for min-perigee.
    if (!std::isfinite(x)) return "expected a finite decimal number, got " + text;
    // With bounds excluded, 90 for maxa fails x < 90, while 1 for a turn time, whose bounds are
    // included, passes x >= 1.
    const bool above = !o.low.given() || (o.bounds_excluded ? x > o.low.number() : x >= o.low.number());
    const bool below = !o.high.given() || (o.bounds_excluded ? x < o.high.number() : x <= o.high.number());
    return above && below ? std::string() : "must be " + option_bounds(o) + ", got " + text;
}

// The word best is settled before a number is looked for. The result of parse_real is then
// ignored: text that is no number leaves x at NaN, and the overload below refuses it.
std::string turn_time_or_best_fault(const OptionRow& o, const std::string& text) {
    if (text == "best") return {};
    double x = NAN;  // unless it reads as a number: no turn time
    parse_real(text, x);
    return turn_time_or_best_fault(o, x, text);
}

// Takes the number already read, with text serving the message alone. number_fault() decides, but
// its words are replaced, as they would not mention best: with payload's row 0.5 gives expected
// best or a turn time from 1 to 1e9 s, got 0.5.
std::string turn_time_or_best_fault(const OptionRow& o, double x, const std::string& text) {
    return number_fault(o, x, text).empty() ? std::string() : "expected best or a turn time " + option_bounds(o) + ", got " + text;
}

std::string option_doc(const std::string& command) {
    std::string doc = "Bounds and defaults of the keywords, as the commands check them:";
    for (const OptionRow& o : option_table()) {
        if (command != o.command) continue;
        // The files, flags and patterns of the command line alone are no keywords.
        const bool of_value = o.kind == OptionKind::number || o.kind == OptionKind::whole || o.kind == OptionKind::choice;
        // A number, count or choice is listed whatever its module field says; that field sorts out
        // only the other kinds.
        if (!of_value && !o.module) continue;
        std::string line = option_keyword(o.name);
        // Pads to column 16, where the descriptions line up: turn_time has 9 characters and gets 7
        // spaces. A keyword of 16 or more still gets one, so the two don't run together.
        line.append(line.size() < 16 ? 16 - line.size() : 1, ' ');
        const std::string bounds = option_bounds(o);
        const std::string value = o.value_name;
        if (o.kind == OptionKind::file) line += "a path";
        else if (o.kind == OptionKind::flag) line += "True or False";
        else if (o.kind == OptionKind::pattern) line += "text of the form " + value;
        else if (o.kind == OptionKind::list) line += value + ", or a list of them";
        else line += o.kind == OptionKind::whole ? "a whole number " + bounds : bounds.empty() ? "a finite number" : bounds;
        // The unit is added only where the bounds have not said it. A turn time already ends in
        // 1e9 s; tolerance reads greater than 0 and gets (m); min_perigee has no bounds and
        // becomes a finite number (km).
        if (o.unit[0] != '\0' && bounds.find(std::string(" ") + (std::string(o.unit) == "deg" ? "degrees" : o.unit)) == std::string::npos)
            line += std::string(" (") + o.unit + ")";
        // An empty text covers both options with no default and those, such as jobs, whose default
        // is worked out at run time.
        if (o.default_text[0] != '\0') line += std::string(", default ") + o.default_text;
        doc += "\n" + line;
    }
    return doc;
}

// min-perigee becomes min_perigee, as a dash can't stand in a keyword. Rows are still looked up by
// the dashed name, so the result is for showing or matching keywords and not for find_option().
std::string option_keyword(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        if (c == '-') c = '_';
    return k;
}

}  // namespace ascent
