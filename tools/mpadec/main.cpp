#include <cstdio>

int main()
{
    std::fputs("mpadec: the MPEG audio decoder is not built yet\n", stderr);
    return 1;
}
