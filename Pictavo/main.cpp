#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", PICTAVO_VERSION);
        return 0;
    }
    std::printf("Pictavo %s: the build works. The menu-bar application is not built yet.\n", PICTAVO_VERSION);
    return 0;
}
