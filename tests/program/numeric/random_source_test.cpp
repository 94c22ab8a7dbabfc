// SPDX-License-Identifier: MIT
// The fixed random sequence: its first values, the draws the animation's fixed stop
// depends on, and one whole period.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/machine.h"
#include "program/numeric/arithmetic.h"
#include "program/numeric/random_source.h"

namespace drops::numeric {
namespace {

TEST(RandomSource, FirstDrawsOfEveryRun) {
  struct Draw {
    std::uint32_t state;
    double value;
  };
  const Draw first[] = {
      {0xB49EC3, 0.7055475115776062},  {0x888E7A, 0.5334240198135376},
      {0x945B55, 0.5795186161994934},  {0x4A20C4, 0.289562463760376},
      {0x4D4C77, 0.30194801092147827}, {0xC6555E, 0.7747400999069214},
  };
  RandomSource source;
  EXPECT_EQ(source.state(), 0x050000u);
  for (const Draw& draw : first) {
    EXPECT_EQ(source.next().to_double(), draw.value);
    EXPECT_EQ(source.state(), draw.state);
  }
}

TEST(RandomSource, WholePeriod) {
  RandomSource source;
  const Single first = source.next();
  std::vector<bool> seen(std::size_t{1} << 24);
  seen[source.state()] = true;
  for (std::uint32_t call = 2; call <= (1u << 24); ++call) {
    const Single r = source.next();
    EXPECT_FALSE(seen[source.state()]) << "call " << call;
    seen[source.state()] = true;
    // Every result is the state scaled by 2^-24, with no rounding.
    ASSERT_EQ(r.to_double() * 16777216.0, static_cast<double>(source.state())) << call;
    if (call == 27'750) {
      EXPECT_EQ(r.to_double(), 0.005214571952819824);
      EXPECT_EQ(source.state(), 0x0155BEu);
    }
    if (call == 6'488'064) {
      EXPECT_EQ(r.bits(), 0u);
    }
    if (call == 11'529'709) {
      EXPECT_EQ(r.to_double(), 1.0 - 0x1p-24);
    }
  }
  EXPECT_EQ(source.next().bits(), first.bits());  // call 16,777,217
}

TEST(RandomSource, ServiceChargesTheCallAndTheDivision) {
  machine::Machine machine;
  Arithmetic math(machine);
  RandomSource source;
  const machine::Cycles before = machine.now();
  EXPECT_EQ(random_single(math, source).to_double(), 0.7055475115776062);
  EXPECT_EQ(machine.now() - before, machine.costs().service_call + machine.costs().single_divide);
}

}  // namespace
}  // namespace drops::numeric
