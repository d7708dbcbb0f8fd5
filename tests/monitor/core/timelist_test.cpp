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

TEST(TimeList, AgreesWithAScanFromTheStartWhileItGrows) {
    // Many appends with ids that come back, so the lookup has to keep the first
    // index through every growth of the table.
    TTimeList list;
    std::uint32_t state = 12345;
    for (int n = 0; n < 20'000; ++n) {
        state = state * 1'103'515'245u + 12'345u;
        list.Append((state >> 16) % 3000);
        if (n % 997 == 0) {
            for (std::uint32_t id = 0; id < 3100; ++id)
                ASSERT_EQ(list.IndexOfId(id), ScanForId(list, id)) << "id " << id << " after " << n;
        }
    }
    for (std::uint32_t id = 0; id < 3100; ++id)
        ASSERT_EQ(list.IndexOfId(id), ScanForId(list, id)) << "id " << id;
}

} // namespace
} // namespace velmora
