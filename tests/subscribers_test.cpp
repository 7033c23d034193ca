// The commands as the library's functions: a study tells only those that
// subscribe, and its CSV subscriber writes what the command writes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/library.hpp"
#include "cli/run.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// Flies the same study three ways and compares them: the library function with nobody subscribed,
// the function with its CSV subscriber, and the command. Each way gets a Library of its own, whose
// in-memory files start with only the fixture profile, so a CSV found there was written by that
// run. The results with and without a subscriber are compared as well, and the two CSV texts must
// be equal.
struct Library {
    MemoryFiles files;
    DiscardSink err;
    CommandIo io{std::make_unique<DiscardSink>(), err, files, false, {}};
    Library() { files.put("s1.dat", fixture_profile()); }
};

}  // namespace

TEST(Subscribers, AStudyWithNothingSubscribedWritesNothing) {
    DispersionOptions o;
    o.turn_time_s = 1.5;
    o.maxa_deg = 12;
    o.runs = 40;
    o.seed = 3;
    o.jobs = 2;
    o.csv = "d.csv";
    Library quiet;
    // The options name a CSV here too, so the missing file shows that a path alone writes nothing.
    const StudyFlown alone = dispersions(o, quiet.io);
    EXPECT_FALSE(quiet.files.exists("d.csv"));

    Library told;
    StudyCsv csv(o, told.io);
    const StudyFlown written = dispersions(o, told.io, {{&csv}});
    ASSERT_TRUE(told.files.exists("d.csv"));
    EXPECT_EQ(alone.runs->slots(), written.runs->slots());

    Library command;
    command.io.out = std::make_unique<DiscardSink>();
    ASSERT_EQ(run_dispersions(o, command.io), 0);
    EXPECT_EQ(told.files.get("d.csv"), command.files.get("d.csv"));
}

TEST(Subscribers, ASweepWithNothingSubscribedWritesNothing) {
    SweepOptions o;
    o.from_s = 1.5;
    o.to_s = 2.5;
    o.step_s = 0.5;
    o.jobs = 2;
    o.csv = "s.csv";
    Library quiet;
    const SweepAnswer alone = sweep(o, quiet.io);
    EXPECT_FALSE(quiet.files.exists("s.csv"));

    Library told;
    SweepCsv csv(o, told.io);
    const SweepAnswer written = sweep(o, told.io, {{&csv}});
    ASSERT_TRUE(told.files.exists("s.csv"));
    EXPECT_EQ(alone.lines.size(), written.lines.size());

    Library command;
    run_sweep(o, command.io);
    EXPECT_EQ(told.files.get("s.csv"), command.files.get("s.csv"));
}

}  // namespace ascent
