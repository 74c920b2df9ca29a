// Random numbers and densities for the kernels, without R's headers: every
// draw comes from R's generator (through the adapter rng.cpp), so a run is
// reproducible from set.seed. The caller's entry shell holds R's generator
// state (RngScope) while kernels draw.
#ifndef DEREDOV_RNG_H
#define DEREDOV_RNG_H

namespace rng {
double unif();                    // uniform on (0, 1)
double unif(double a, double b);  // uniform on (a, b)
double norm(double mean, double sd);
double gamma(double shape, double scale);
double beta(double a, double b);
double binom(double n, double p);
double dbeta(double x, double a, double b, bool log);
double dlnorm(double x, double meanlog, double sdlog, bool log);
}  // namespace rng

#endif
