#include "engine/platform/sqlite_memory.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/spare_blocks.hpp"

namespace engine {
namespace {

// Every block starts with a header that names its size class; 16 bytes keep the block as
// aligned as malloc's own.
constexpr std::size_t header_size = 16;
constexpr int smallest_class_log2 = 4;  // 16 bytes
constexpr int size_classes = 14;        // up to 128 KB
constexpr std::size_t largest_class = std::size_t{1} << (smallest_class_log2 + size_classes - 1);
constexpr int unpooled = size_classes;  // the class of a block larger than the largest

struct block_header {
    int size_class;
    std::size_t unpooled_size;  // a block too large for the classes
};
static_assert(sizeof(block_header) <= header_size);
static_assert(size_classes <= spare_blocks::most_classes);

// What SQLite frees is kept for its next call of the same class, without a bound: what is
// kept is at most SQLite's peak use of each class.
struct pool_state {
    spare_blocks spares{std::numeric_limits<std::size_t>::max()};
    std::atomic<std::size_t> heap_blocks{0};
    bool installed = false;
};

// Never destroyed: a store closed by another static's destructor at exit still frees its
// blocks here.
pool_state& pool() {
    static auto* state = new pool_state;
    return *state;
}

std::size_t class_bytes(int size_class) {
    return std::size_t{1} << (smallest_class_log2 + size_class);
}

int class_of(std::size_t bytes) {
    if (bytes > largest_class) {
        return unpooled;
    }
    const int log2 = std::bit_width(std::max<std::size_t>(bytes, 1) - 1);
    return std::max(log2, smallest_class_log2) - smallest_class_log2;
}

block_header* header_of(void* user) {
    return reinterpret_cast<block_header*>(static_cast<char*>(user) - header_size);
}

void* user_of(block_header* header) {
    return reinterpret_cast<char*>(header) + header_size;
}

std::size_t capacity_of(const block_header* header) {
    return header->size_class == unpooled ? header->unpooled_size : class_bytes(header->size_class);
}

void* pool_malloc(int bytes) {
    const auto wanted = static_cast<std::size_t>(bytes);
    const int size_class = class_of(wanted);
    pool_state& state = pool();
    auto* header = size_class != unpooled
                       ? static_cast<block_header*>(state.spares.take(size_class))
                       : nullptr;
    if (header == nullptr) {
        const std::size_t capacity = size_class == unpooled ? wanted : class_bytes(size_class);
        header = static_cast<block_header*>(std::malloc(header_size + capacity));
        if (header == nullptr) {
            return nullptr;
        }
        ++state.heap_blocks;
        header->unpooled_size = capacity;
    }
    // A kept block's first bytes held its list: its class is written again.
    header->size_class = size_class;
    return user_of(header);
}

void pool_free(void* user) {
    if (user == nullptr) {
        return;
    }
    block_header* header = header_of(user);
    if (header->size_class == unpooled || !pool().spares.keep(header->size_class, header)) {
        std::free(header);
    }
}

void* pool_realloc(void* user, int bytes) {
    if (user == nullptr) {
        return pool_malloc(bytes);
    }
    const std::size_t capacity = capacity_of(header_of(user));
    if (static_cast<std::size_t>(bytes) <= capacity) {
        return user;
    }
    void* grown = pool_malloc(bytes);
    if (grown != nullptr) {
        std::memcpy(grown, user, capacity);
        pool_free(user);
    }
    return grown;
}

int pool_size(void* user) {
    return user == nullptr ? 0 : static_cast<int>(capacity_of(header_of(user)));
}

int pool_roundup(int bytes) {
    const auto wanted = static_cast<std::size_t>(bytes);
    const int size_class = class_of(wanted);
    return size_class == unpooled ? static_cast<int>((wanted + 7) & ~std::size_t{7})
                                  : static_cast<int>(class_bytes(size_class));
}

int pool_init(void*) {
    return SQLITE_OK;
}

// SQLite has freed everything it held: the kept blocks go back to the C heap.
void pool_shutdown(void*) {
    pool().spares.release_all([](void* block) { std::free(block); });
}

}  // namespace

bool use_pooled_sqlite_memory() {
    pool_state& state = pool();
    if (state.installed) {
        return true;
    }
    static const sqlite3_mem_methods methods = {pool_malloc,  pool_free, pool_realloc,  pool_size,
                                                pool_roundup, pool_init, pool_shutdown, nullptr};
    state.installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    if (state.installed) {
        // SQLite's own count of its memory would take a lock at every block; the pool counts.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    }
    return state.installed;
}

std::size_t sqlite_heap_blocks() {
    return pool().heap_blocks.load();
}

}  // namespace engine
