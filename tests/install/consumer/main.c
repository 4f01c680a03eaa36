#include <borebank/borebank.h>
#include <lodestat/lodestat.h>

#include <stdio.h>

int main(void)
{
    Point3D a = {0.0, 0.0, 0.0};
    Point3D b = {3.0, 4.0, 0.0};
    CBorebank* bank = BorebankOpen(":memory:");
    if (bank == NULL)
        return 1;
    BorebankClose(bank);
    printf("%g\n", GetDis(a, b));
    return GetDis(a, b) == 5.0 ? 0 : 1;
}
