/*
 * Runs SQLite's malloc, realloc, msize and free on top of the engine's pooled allocator. The
 * fixture installs the allocator and starts SQLite; one test then checks block sizes and contents,
 * the other that freed blocks are handed out again without new heap blocks.
 */
#include "engine/platform/sqlite_memory.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace {

class sqlite_memory_test : public ::testing::Test {
  protected:
    // SQLite takes an allocator only while it is shut down; no connection is open here.
    void SetUp() override {
        // There is no teardown, so an earlier test in the same process leaves SQLite initialized.
        sqlite3_shutdown();
        ASSERT_TRUE(engine::use_pooled_sqlite_memory());
        ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    }
};

}  // namespace

TEST_F(sqlite_memory_test, blocks_hold_what_was_asked_and_keep_it_when_they_grow) {
    // Class edges, the largest class and blocks past it.
    for (const int size : {1, 15, 16, 17, 1000, 1024, 4096, 131072, 131073, 300000}) {
        auto* block = static_cast<unsigned char*>(sqlite3_malloc(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(size)) << size;
        for (int i = 0; i < size; ++i) {
            block[i] = static_cast<unsigned char>(i * 31 + 7);
        }
        // Doubling plus one outgrows the old request, e.g. 16 becomes 33 and 131072 becomes
        // 262145, so the old bytes must survive a possible move.
        block = static_cast<unsigned char*>(sqlite3_realloc(block, size * 2 + 1));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(size * 2 + 1)) << size;
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(block[i], static_cast<unsigned char>(i * 31 + 7)) << size << " at " << i;
        }
        // Shrinking keeps the block.
        EXPECT_EQ(sqlite3_realloc(block, 1), block) << size;
        sqlite3_free(block);
    }
}

TEST_F(sqlite_memory_test, freed_blocks_are_used_again_without_the_heap) {
    std::vector<void*> blocks;
    for (const int size : {24, 200, 200, 3000, 60000}) {
        blocks.push_back(sqlite3_malloc(size));
    }
    for (void* block : blocks) {
        sqlite3_free(block);
    }
    const std::size_t before = engine::sqlite_heap_blocks();
    blocks.clear();
    // Each size pairs with one freed above: 20 with 24, 180 and 256 with the two 200s, 2100 with
    // 3000, 65536 with 60000.
    for (const int size : {20, 180, 256, 2100, 65536}) {
        blocks.push_back(sqlite3_malloc(size));
        std::memset(blocks.back(), 0xAB, static_cast<std::size_t>(size));
    }
    EXPECT_EQ(engine::sqlite_heap_blocks(), before);
    for (void* block : blocks) {
        sqlite3_free(block);
    }
}
