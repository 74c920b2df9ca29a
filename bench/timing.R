# Timing of the native reference passes and test shims, measured in R around
# the call: a call doing k units of work (passes, rebuilds, sampler calls,
# draws) less a call doing none, which takes off the argument checks, copies
# and set-up; per unit, the best of `reps` measurements. `run(k)` makes the
# call. k is raised until a call lasts at least `min_time` seconds, so that
# the clock's resolution (a millisecond) stays below 1% of the figure.
elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

net_seconds <- function(run, k, reps = 3L, min_time = 0.1) {
  k <- as.integer(k)
  t <- elapsed(run(k))
  while (t < min_time && k < 1e8) {
    k <- as.integer(min(1e8, ceiling(k * min(10, 1.2 * min_time / max(t, 1e-3)))))
    t <- elapsed(run(k))
  }
  min(vapply(seq_len(reps), function(i) {
    base <- elapsed(run(0L))
    max(elapsed(run(k)) - base, 0) / k
  }, 0))
}
