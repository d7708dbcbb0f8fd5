// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "timelist.h"

namespace velmora {
namespace {

std::int32_t ScanForId(const TTimeList& list, std::uint32_t id) {
    for (std::int32_t i = 0; i < list.Count(); ++i)
        if (list[i].Id == id) return i;
    return -1;
}

TEST(TimeList, FindsTheFirstIndexOfAnId) {
    TTimeList list;
    EXPECT_EQ(list.IndexOfId(0), -1);

    const std::uint32_t appended[] = {5, 7, 5, 0, 7, 5, 0xFFFFFFFFu};
    for (std::int32_t i = 0; i < std::int32_t(std::size(appended)); ++i) {
        EXPECT_EQ(list.Append(appended[i]), i);
        EXPECT_EQ(list[i].Id, appended[i]);
        EXPECT_EQ(list[i].KernelTime, 0);
        EXPECT_EQ(list[i].UserTime, 0);
    }

    const struct {
        std::uint32_t id;
        std::int32_t index;
    } cases[] = {{5, 0}, {7, 1}, {0, 3}, {0xFFFFFFFFu, 6}, {6, -1}, {1, -1}};
    for (const auto& c : cases) EXPECT_EQ(list.IndexOfId(c.id), c.index) << "id " << c.id;
}

TEST(TimeList, AgreesWithAScanFromTheStartThroughGrowthAndForgetting) {
    // Many appends with ids that come back, and walks that keep a random part
    // of the table, so the lookup has to keep the first index through every
    // growth and every compaction, and a parallel table has to follow.
    TTimeList list;
    std::vector<std::uint32_t> parallel; // the id of each entry, moved along
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1'103'515'245u + 12'345u; };
    auto agrees = [&](int n) {
        ASSERT_EQ(parallel.size(), std::size_t(list.Count()));
        for (std::int32_t i = 0; i < list.Count(); ++i) ASSERT_EQ(parallel[i], list[i].Id) << i;
        for (std::uint32_t id = 0; id < 3100; ++id)
            ASSERT_EQ(list.IndexOfId(id), ScanForId(list, id)) << "id " << id << " after " << n;
    };
    for (int n = 0; n < 20'000; ++n) {
        const std::uint32_t id = (next() >> 16) % 3000;
        parallel.push_back(id);
        const std::int32_t i = list.Append(id);
        if (next() >> 31) list.MarkListed(i);
        if (n % 997 == 0) {
            ASSERT_NO_FATAL_FAILURE(agrees(n));
            list.ForgetUnlisted(
                [&](std::int32_t from, std::int32_t to) { parallel[to] = parallel[from]; });
            parallel.resize(std::size_t(list.Count()));
            ASSERT_NO_FATAL_FAILURE(agrees(n));
        }
    }
    ASSERT_NO_FATAL_FAILURE(agrees(20'000));
}

} // namespace
} // namespace velmora
