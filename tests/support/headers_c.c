/* Built as C11 with -pedantic -Werror: the public headers must stay C headers. */
#include <lodestat/lodestat.h>
#include <lodestat/records.h>
#include <borebank/borebank.h>
#include <afx/afx.h>

double headers_compile_as_c(void);
double headers_compile_as_c(void)
{
    Point3D a = {0.0, 0.0, 0.0};
    Point3D b = {3.0, 4.0, 0.0};
    SamInfo sample;
    sample.sampleLength = 1.0;
    return GetDis(a, b) + sample.sampleLength;
}
