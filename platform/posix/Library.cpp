#include "platform/Library.h"

#include <dlfcn.h>
#include <link.h>

#include <bit>
#include <filesystem>
#include <map>
#include <span>

namespace qz {
namespace {

// How many symbols the dynamic table holds, which only its hash table tells.
std::size_t CountFromGnuHash(const std::uint32_t* table) {
    const std::uint32_t buckets = table[0];
    const std::uint32_t first = table[1];
    const std::uint32_t bloomWords = table[2];
    const std::uint32_t* bucket = table + 4 + bloomWords * (sizeof(ElfW(Addr)) / sizeof(std::uint32_t));
    const std::uint32_t* chain = bucket + buckets;
    std::uint32_t last = 0;
    for (std::uint32_t index = 0; index < buckets; ++index) {
        last = std::max(last, bucket[index]);
    }
    if (last < first) {
        return first;
    }
    while ((chain[last - first] & 1U) == 0) {
        ++last;
    }
    return std::size_t{last} + 1;
}

// Each function that the library defines for others, with its address. The loader has already
// moved the dynamic section's addresses to where the library lies.
void ForEachFunction(void* module, const std::function<void(std::string_view name, void* function)>& visit) {
    link_map* image = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, static_cast<void*>(&image)) != 0) {
        return;
    }
    std::map<ElfW(Sxword), ElfW(Addr)> tables;
    for (const ElfW(Dyn)* entry = image->l_ld; entry->d_tag != DT_NULL; ++entry) {
        tables[entry->d_tag] = entry->d_un.d_ptr;
    }
    std::size_t count = 0;
    if (tables.contains(DT_HASH)) {
        count = std::bit_cast<const ElfW(Word)*>(tables[DT_HASH])[1];
    } else if (tables.contains(DT_GNU_HASH)) {
        count = CountFromGnuHash(std::bit_cast<const std::uint32_t*>(tables[DT_GNU_HASH]));
    }
    const auto* names = std::bit_cast<const char*>(tables[DT_STRTAB]);
    const auto* symbols = std::bit_cast<const ElfW(Sym)*>(tables[DT_SYMTAB]);
    for (const ElfW(Sym) & symbol : std::span(symbols, count)) {
        const bool exported = ELF64_ST_BIND(symbol.st_info) != STB_LOCAL &&
                              ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT && symbol.st_shndx != SHN_UNDEF;
        if (exported && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC) {
            visit(names + symbol.st_name, std::bit_cast<void*>(image->l_addr + symbol.st_value));
        }
    }
}

}  // namespace

std::unique_ptr<ServerLibrary> ServerLibrary::Open(std::string_view name) {
    const std::string file = "lib" + std::string(name) + ".so";
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (module == nullptr && !error) {
        module = dlopen((program.parent_path() / file).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return module != nullptr ? std::unique_ptr<ServerLibrary>(new ServerLibrary(module)) : nullptr;
}

ServerLibrary::~ServerLibrary() {
    dlclose(m_module);
}

void ServerLibrary::ForEachExport(const std::function<void(std::string_view name)>& visit) const {
    ForEachFunction(m_module, [&](std::string_view name, void* /*function*/) { visit(name); });
}

// ELF has no forwarders: an export is the library's own.
void* ServerLibrary::FunctionNamed(std::string_view name) {
    void* found = nullptr;
    ForEachFunction(m_module, [&](std::string_view exported, void* function) {
        if (found == nullptr && exported == name) {
            found = function;
        }
    });
    return found;
}

}  // namespace qz
