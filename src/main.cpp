#include <cstdio>

int main() {
    std::fputs("pim: the desktop application is not built yet\n", stderr);
    return 1;
}
