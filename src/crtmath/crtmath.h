// The four C-runtime functions whose last bit differs between platforms, computed
// by our own code so every build of the library gives the same results.
#ifndef LODESTAT_CRTMATH_CRTMATH_H
#define LODESTAT_CRTMATH_CRTMATH_H

namespace lodestat::crtmath {

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Atan(double x);

} // namespace lodestat::crtmath

#endif
