// SPDX-License-Identifier: MIT
// Looking a function up in every loaded object through its dynamic section: the symbol
// table, the string table and either hash table (GNU or System V).
// Runs on: the program's thread that takes the terminal, as it installs the signal handlers.
// Guarded by: nothing of its own: the dynamic linker's list of objects is walked under the linker's
//   own lock (dl_iterate_phdr).
#include "platform/loaded_symbols.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <link.h>

namespace conhue {

namespace {

constexpr uint32_t GNU_HASH_SEED = 5381;
constexpr uint32_t GNU_HASH_MULTIPLIER = 33;
constexpr uint32_t GNU_CHAIN_END = 1;
constexpr uint32_t SYSV_HASH_SHIFT = 4;
constexpr uint32_t SYSV_HASH_HIGH_BITS = 0xF0000000;
constexpr int SYSV_HASH_HIGH_SHIFT = 24;

struct Lookup {
    const char *name;
    void (*found)(void *address);
};

struct DynamicTables {
    const ElfW(Sym) *symbols = nullptr;
    const char *strings = nullptr;
    const uint32_t *gnu_hash = nullptr;
    const ElfW(Word) *sysv_hash = nullptr;
};

uint32_t gnu_hash(const char *name) {
    uint32_t hash = GNU_HASH_SEED;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c != 0; ++c)
        hash = hash * GNU_HASH_MULTIPLIER + *c;
    return hash;
}

uint32_t sysv_hash(const char *name) {
    uint32_t hash = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c != 0; ++c) {
        hash = (hash << SYSV_HASH_SHIFT) + *c;
        const uint32_t high = hash & SYSV_HASH_HIGH_BITS;
        if (high != 0)
            hash ^= high >> SYSV_HASH_HIGH_SHIFT;
        hash &= ~high;
    }
    return hash;
}

// The dynamic linker relocates the addresses in a loaded object's dynamic section in place;
// those of the vDSO, which it does not relocate, are still offsets from its base.
template <typename T> const T *at(const dl_phdr_info &object, ElfW(Addr) address) {
    if (address < object.dlpi_addr)
        address += object.dlpi_addr;
    return reinterpret_cast<const T *>(address);
}

DynamicTables tables_of(const dl_phdr_info &object) {
    DynamicTables tables;
    const ElfW(Dyn) *dynamic = nullptr;
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i)
        if (object.dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic =
                reinterpret_cast<const ElfW(Dyn) *>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
    for (; dynamic != nullptr && dynamic->d_tag != DT_NULL; ++dynamic) {
        switch (dynamic->d_tag) {
        case DT_SYMTAB:
            tables.symbols = at<ElfW(Sym)>(object, dynamic->d_un.d_ptr);
            break;
        case DT_STRTAB:
            tables.strings = at<char>(object, dynamic->d_un.d_ptr);
            break;
        case DT_GNU_HASH:
            tables.gnu_hash = at<uint32_t>(object, dynamic->d_un.d_ptr);
            break;
        case DT_HASH:
            tables.sysv_hash = at<ElfW(Word)>(object, dynamic->d_un.d_ptr);
            break;
        default:
            break;
        }
    }
    return tables;
}

bool defines(const DynamicTables &tables, ElfW(Word) index, const char *name) {
    const ElfW(Sym) &symbol = tables.symbols[index];
    return symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC &&
           std::strcmp(tables.strings + symbol.st_name, name) == 0;
}

// The symbol's index in the object's table, or 0 (the null symbol) when it defines none.
ElfW(Word) find_in_gnu_hash(const DynamicTables &tables, const char *name) {
    const uint32_t *header = tables.gnu_hash;
    const uint32_t bucket_count = header[0];
    const uint32_t first_hashed = header[1];
    const uint32_t bloom_words = header[2];
    const uint32_t *buckets = reinterpret_cast<const uint32_t *>(
        reinterpret_cast<const ElfW(Addr) *>(header + 4) + bloom_words);
    const uint32_t *chains = buckets + bucket_count;
    const uint32_t hash = gnu_hash(name);
    uint32_t index = buckets[hash % bucket_count];
    if (index < first_hashed)
        return 0;
    for (;; ++index) {
        const uint32_t chained = chains[index - first_hashed];
        if ((chained | GNU_CHAIN_END) == (hash | GNU_CHAIN_END) && defines(tables, index, name))
            return index;
        if ((chained & GNU_CHAIN_END) != 0)
            return 0;
    }
}

ElfW(Word) find_in_sysv_hash(const DynamicTables &tables, const char *name) {
    const ElfW(Word) bucket_count = tables.sysv_hash[0];
    const ElfW(Word) *buckets = tables.sysv_hash + 2;
    const ElfW(Word) *chains = buckets + bucket_count;
    for (ElfW(Word) index = buckets[sysv_hash(name) % bucket_count]; index != STN_UNDEF;
         index = chains[index])
        if (defines(tables, index, name))
            return index;
    return 0;
}

int look_in(dl_phdr_info *object, size_t, void *data) {
    const Lookup &lookup = *static_cast<const Lookup *>(data);
    const DynamicTables tables = tables_of(*object);
    if (tables.symbols == nullptr || tables.strings == nullptr)
        return 0;
    ElfW(Word) index = 0;
    if (tables.gnu_hash != nullptr && tables.gnu_hash[0] != 0)
        index = find_in_gnu_hash(tables, lookup.name);
    else if (tables.sysv_hash != nullptr && tables.sysv_hash[0] != 0)
        index = find_in_sysv_hash(tables, lookup.name);
    if (index != 0)
        lookup.found(reinterpret_cast<void *>(object->dlpi_addr + tables.symbols[index].st_value));
    return 0;
}

} // namespace

void for_each_loaded_definition(const char *name, void (*found)(void *address)) {
    Lookup lookup{name, found};
    dl_iterate_phdr(look_in, &lookup);
}

} // namespace conhue
