// The five markup entities, in their fixed order: the one table behind decoding (loading,
// SetItemValue) and encoding (writing values).
#pragma once

#include <cstddef>

namespace vorn {

struct Entity {
    char ch;
    // Padded to 8 bytes, so that a writer may copy an entity as one word.
    char acText[8];
    size_t nLength;
};

// Decoding recognises these and no others; encoding replaces each character by its entity.
constexpr Entity kEntities[] = {
    {'&', "&amp;", 5}, {'<', "&lt;", 4}, {'>', "&gt;", 4}, {'\'', "&apos;", 6}, {'"', "&quot;", 6},
};
constexpr int kEntityCount = sizeof(kEntities) / sizeof(kEntities[0]);
constexpr size_t kMaxEntityLength = 6;

// For each byte, 1 + the index of the entity that encodes it, or 0.
struct EntityIndex {
    unsigned char anEntity[256];
    constexpr EntityIndex() : anEntity() {
        for (int i = 0; i < kEntityCount; ++i)
            anEntity[static_cast<unsigned char>(kEntities[i].ch)] =
                static_cast<unsigned char>(i + 1);
    }
};
constexpr EntityIndex kEntityIndex;

// The entity that encodes ch, or null.
inline const Entity* EntityFor(unsigned char ch) {
    const unsigned char n = kEntityIndex.anEntity[ch];
    return n ? &kEntities[n - 1] : nullptr;
}

}  // namespace vorn
