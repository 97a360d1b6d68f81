#include "platform/windows/import_table.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace platform::windows {
namespace {

template <class T>
T* at(BYTE* base, DWORD offset) {
  return reinterpret_cast<T*>(base + offset);
}

bool replace_entry(IMAGE_THUNK_DATA* entry, void* replacement) {
  DWORD old_protection = 0;
  if (!::VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old_protection)) return false;
  // One aligned pointer store: a thread calling through the entry meanwhile sees either
  // function, both of which do the call's job.
  std::atomic_ref<ULONGLONG>(entry->u1.Function).store(reinterpret_cast<ULONGLONG>(replacement));
  DWORD unused = 0;
  (void)::VirtualProtect(entry, sizeof *entry, old_protection, &unused);
  return true;
}

}  // namespace

std::size_t patch_executable_imports(std::span<const ImportPatch> patches) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = at<const IMAGE_NT_HEADERS>(base, static_cast<DWORD>(dos->e_lfanew));
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return 0;

  std::size_t changed = 0;
  for (auto* module = at<const IMAGE_IMPORT_DESCRIPTOR>(base, directory.VirtualAddress); module->Name != 0;
       ++module) {
    // The names stay in the lookup table; the address table only holds the bound functions.
    // (Without a lookup table the address table still holds the names when not yet bound.)
    const DWORD lookup = module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk;
    auto* names = at<const IMAGE_THUNK_DATA>(base, lookup);
    auto* entries = at<IMAGE_THUNK_DATA>(base, module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = at<const IMAGE_IMPORT_BY_NAME>(base, static_cast<DWORD>(names->u1.AddressOfData));
      const char* name = reinterpret_cast<const char*>(by_name->Name);
      for (const ImportPatch& patch : patches) {
        if (std::strcmp(name, patch.name) != 0) continue;
        void* current = reinterpret_cast<void*>(entries->u1.Function);
        if (current == patch.replacement) break;
        if (*patch.original == nullptr) *patch.original = current;
        if (replace_entry(entries, patch.replacement)) ++changed;
        break;
      }
    }
  }
  return changed;
}

}  // namespace platform::windows
