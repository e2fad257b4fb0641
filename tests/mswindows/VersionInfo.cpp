// What Explorer and the loader see of a program: reads the version resource, the icon, the
// manifest and the header's flags of the file given and checks them against what the build put
// in. Run under wine on xuma.exe.
//   xuma_version_check PROGRAM.exe NAME VERSION
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring wide(const char* text)
{
    std::wstring out;
    for (; *text; ++text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

std::wstring stringOf(const std::vector<char>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return L"";
    return std::wstring(static_cast<const wchar_t*>(value));
}

// The manifest the system reads when it starts the program: resource 1 of type RT_MANIFEST.
std::string manifestOf(HMODULE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// The flags of the COFF header as the file holds them.
WORD characteristicsOf(const std::wstring& program)
{
    std::vector<char> head(4096);
    std::FILE* file = _wfopen(program.c_str(), L"rb");
    if (!file)
        return 0;
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    if (head.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > head.size())
        return 0;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(head.data() + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt->FileHeader.Characteristics : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xuma_version_check PROGRAM.exe NAME VERSION\n");
        return 2;
    }
    const std::wstring program = wide(argv[1]);
    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("FAILED: %s\n", what);
            ++failures;
        }
    };

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<char> block(size);
    check(size > 0 && GetFileVersionInfoW(program.c_str(), 0, size, block.data()), "a version resource");
    if (size > 0) {
        check(stringOf(block, L"ProductName") == wide(argv[2]), "the product name");
        check(stringOf(block, L"ProductVersion") == wide(argv[3]), "the product version");
        check(stringOf(block, L"FileVersion") == wide(argv[3]), "the file version");
        check(stringOf(block, L"OriginalFilename") == wide(argv[2]) + L".exe", "the file name");
        check(!stringOf(block, L"FileDescription").empty(), "a description");
    }

    HMODULE module =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(module != nullptr, "the program's resources readable");
    if (module) {
        // The name Qt's Windows platform gives every window of the program as its icon.
        HICON small = static_cast<HICON>(LoadImageW(module, L"IDI_ICON1", IMAGE_ICON, 16, 16, 0));
        HICON large = static_cast<HICON>(LoadImageW(module, L"IDI_ICON1", IMAGE_ICON, 256, 256, 0));
        check(small != nullptr && large != nullptr, "the icon IDI_ICON1 at 16 and 256 pixels");
        const std::string manifest = manifestOf(module);
        check(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>") != std::string::npos,
              "a manifest that allows paths longer than 260 characters");
        check(manifest.find("level=\"asInvoker\"") != std::string::npos, "a manifest that asks for no elevation");
        FreeLibrary(module);
    }
    check((characteristicsOf(program) & IMAGE_FILE_NET_RUN_FROM_SWAP) != 0,
          "a program the loader copies to the paging file when it runs from a share");
    std::printf("%s\n", failures ? "version resource, icon, manifest or header wrong"
                                 : "version resource, icon, manifest and header as built");
    return failures ? 1 : 0;
}
