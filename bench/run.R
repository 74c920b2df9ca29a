# The benchmark suite: realistic scenarios made with the package's simulator,
# each figure printed beside a reference pass measured in the same run.
#
#   make bench          (= make install && R_LIBS=$PWD/.lib Rscript bench/run.R)
#
# Scenarios
#   S1  microsatellites: 2,000 individuals, 1,000 offspring, 60 + 1 candidate
#       dams x 60 + 1 candidate sires per offspring, 15 loci x 12 alleles,
#       10% of individuals sampled twice, one distance covariate per dam and
#       sire in the unsampled-parent (us) blocks; everything estimated.
#   S2  SNPs: 1,000 individuals, 500 offspring, 30 + 1 x 30 + 1 candidates,
#       200 biallelic codominant loci; everything estimated.
#   S3  dominant markers: 600 individuals, 300 offspring, 20 + 1 x 20 + 1
#       candidates, 150 loci; everything estimated.
#   S4  screening: `mismatches` and `fillXG` on S1.
#
# Figures are per unit of work (pair-locus, pair, individual-locus, ...).
# MCMC figures come from runs of the MCMCped entry point that estimate one
# block at a time from the same starting state, less a run of 0 iterations
# (the set-up); the design-matrix rebuild, the pedigree sampler alone and the
# reference passes are timed around their calls, less a call doing no work
# (bench/timing.R). Benchmarks are not tests: the targets are checked and
# reported, never enforced.
#
# The table is printed and appended, with the machine's description, to
# bench/README.md (set DEREDOV_BENCH_NO_README=1 to skip that).
suppressPackageStartupMessages(library(Deredov))
ns <- asNamespace("Deredov")
t_suite <- proc.time()[["elapsed"]]
LOAD_BEFORE <- paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
REPS <- as.integer(Sys.getenv("DEREDOV_BENCH_REPS", "3"))   # best of REPS timings

best <- function(f, k = REPS) min(vapply(seq_len(k), function(i) f(), 0))
secs <- function(expr) system.time(expr)[["elapsed"]]
source(file.path("bench", "timing.R"))

# ---- reference passes ------------------------------------------------------

# one read of each of n doubles: seconds per pass
read_pass <- function(n) {
  passes <- max(3L, as.integer(2e8 / n))
  x <- runif(n)
  net_seconds(function(k) Deredov:::dr_bench_read_pass(as.integer(n), k, x, sum = double(1)),
              passes, REPS)
}
# one multiply per element per pass, `passes` passes over n doubles: seconds
multiply_pass <- function(n, passes) {
  x <- rep(1, n)
  net_seconds(function(k) Deredov:::dr_bench_stream_pass(as.integer(n), k, x), as.integer(passes),
              REPS) * passes
}
# seconds per uniform of R's generator
uniform_cost <- function(n = 2e6) {
  net_seconds(function(k) Deredov:::dr_bench_uniform_pass(k, sum = double(1)), as.integer(n), REPS)
}

# ---- scenarios -----------------------------------------------------------------

make_scenario <- function(label, sim_args, covariates = NULL, marker = "codominant") {
  sim <- do.call(simulate_parentage, sim_args)
  dat <- prepare_data(sim$genotypes, sim$candidates, covariates = covariates, marker = marker)
  set.seed(1)
  est <- ns$check_estimate(NULL, dat)
  pri <- ns$check_priors(list(), dat, dat$ncat)
  st <- ns$starting_values(dat, list(), dat$ncat, est)
  G <- ns$native_legal(dat, st$dam, st$sire, st$A)$codes
  nus <- dat$nusd + dat$nuss
  prop <- list(E1 = diag(0.003, dat$ncat), E2 = diag(0.003, dat$ncat),
               beta = diag(0.05, max(dat$nbeta, 1))[seq_len(dat$nbeta), seq_len(dat$nbeta),
                                                     drop = FALSE],
               us = diag(pmax(0.2 * st$us, 0.5), nus))
  list(label = label, sim = sim, dat = dat, est = est, pri = pri, st = st, G = G, prop = prop,
       npairs = sum(as.numeric(dat$ndam) * dat$nsire))
}

# The 65 vectors of an MCMCped call (as the package's R layer builds them),
# built before the clock starts.
mcmc_args <- function(sc, est, nitt, store = TRUE, writeG = NULL) {
  burnin <- if (store) 0L else as.integer(nitt)
  if (is.null(writeG)) writeG <- store && est[["genotypes"]]
  writeA <- store && est[["freqs"]]
  ns$mcmc_call_args(sc$dat, sc$st, sc$G, est, nitt, burnin, 1L, sc$dat$ncat, FALSE, sc$pri,
                    sc$prop, writeG, writeA, FALSE)
}

run_mcmc <- function(args) {
  set.seed(7)
  secs(ns$dr_MCMCped(args))
}

only <- function(sc, blocks) {
  e <- sc$est
  e[] <- FALSE
  e[blocks] <- TRUE
  e
}

# Seconds per iteration of a run with the given blocks estimated, the set-up
# (a run of 0 iterations) taken off. Cheap blocks get more iterations, so
# that each timed run lasts at least min_time seconds.
per_iteration <- function(sc, est, nitt, store = TRUE, min_time = 0.3, writeG = NULL) {
  base <- best(function() run_mcmc(mcmc_args(sc, est, 0L, store, writeG)))
  first <- run_mcmc(mcmc_args(sc, est, nitt, store, writeG)) - base
  if (first < min_time)
    nitt <- as.integer(min(ceiling(nitt * min_time / max(first, 0.005)), 20000))
  a1 <- mcmc_args(sc, est, nitt, store, writeG)
  full <- best(function() run_mcmc(a1))
  max(full - base, 0) / nitt
}

# The design matrix mendelian_pair_rows rebuilt `reps` times from the true genotypes:
# seconds per rebuild, and the matrix.
design <- function(nat, G, reps = 5L) {
  run <- function(k)
    Deredov:::dr_test_design(0L, 0L, k, as.integer(nat$nind), as.integer(nat$noff),
       as.integer(nat$ndam), as.integer(nat$nsire), as.integer(nat$nloci),
       as.integer(nat$nall), as.integer(nat$maxall), as.integer(nat$offid),
       as.integer(nat$damid), as.integer(nat$sireid), as.double(nat$A), 0.01, 0.01,
       as.integer(G), as.integer(nat$mtype), X = double(sum(as.numeric(nat$ndam) * nat$nsire)))
  list(seconds = net_seconds(run, as.integer(reps), REPS), X = run(1L)$X)
}

# The pedigree sampler alone (no covariates) over design values X: seconds
# per sweep over all offspring.
sampp_alone <- function(nat, X, ncalls = 5L) {
  noff <- as.integer(nat$noff)
  nind <- as.integer(nat$nind)
  net_seconds(function(k) {
    set.seed(3)
    Deredov:::dr_test_sampp(noff, as.integer(nat$offid), integer(nind + 2L), integer(nind + 2L),
       as.integer(nat$ndam), as.integer(nat$damid), as.integer(nat$nsire),
       as.integer(nat$sireid), as.integer(nat$ndam), as.integer(nat$nsire), integer(6),
       c(0L, 0L), 0, 0, 0, 0, 0, 0, 0, 0L, c(20, 20), 2L, 1L, integer(noff), 1L, integer(noff),
       0L, 0L, 0L, 0, as.double(X), k, dam = integer(k * noff), sire = integer(k * noff))
  }, as.integer(ncalls), REPS)
}

# The pedigree sampler as the full iteration runs it: on the Mendelian design
# values X, with the scenario's covariates, coefficients and unsampled
# numbers. Returns seconds per sweep over all offspring and the number of
# uniforms a sweep draws (one per positive weight up to the drawn pair).
sampp_model <- function(sc, nat, X, ncalls = 5L) {
  dat <- sc$dat
  st <- sc$st
  noff <- as.integer(dat$noff)
  nind <- as.integer(dat$nind)
  one <- function(x) if (length(x)) as.double(x) else 0
  cat_or_zero <- function(n, x) if (n > 0) as.integer(x) else integer(noff)
  DSuu <- c(as.integer(dat$npar[1] > 1 || (dat$npar[5] > 0 && dat$nusd > 0)),
            as.integer(dat$npar[3] > 1 || (dat$npar[5] > 0 && dat$nuss > 0)))
  beta <- if (dat$nbeta > 0) st$beta[dat$beta_map + 1L] else numeric(0)
  us <- if (length(st$us)) st$us else c(1, 1)
  run <- function(k) {
    set.seed(3)
    Deredov:::dr_test_sampp(noff, as.integer(dat$offid), integer(nind + 2L), integer(nind + 2L),
       as.integer(dat$ndam), as.integer(dat$damid), as.integer(dat$nsire),
       as.integer(dat$sireid), as.integer(dat$ntdam), as.integer(dat$ntsire),
       as.integer(dat$npar), DSuu, one(dat$X$Dus), one(dat$X$Sus), one(dat$X$DSus),
       one(dat$X$Ds), one(dat$X$Ss), one(dat$X$DSs), one(beta), length(beta), as.double(us),
       length(us), as.integer(dat$nusd), cat_or_zero(dat$nusd, dat$usdamcat),
       as.integer(dat$nuss), cat_or_zero(dat$nuss, dat$ussirecat), 0L, 0L, 0L, 0,
       as.double(X), k, dam = integer(k * noff), sire = integer(k * noff))
  }
  seconds <- net_seconds(run, as.integer(ncalls), REPS)
  r <- run(as.integer(ncalls))
  # uniforms: positive weights up to and including the drawn pair
  npair <- as.numeric(dat$ndam) * dat$nsire
  start <- c(0, cumsum(npair))
  dstart <- c(0, cumsum(dat$ndam))
  sstart <- c(0, cumsum(dat$nsire))
  cpos <- c(0, cumsum(X > 0))
  unif <- 0
  for (i in seq_len(noff)) {
    dl <- dat$damid[dstart[i] + seq_len(dat$ndam[i])]
    sl <- dat$sireid[sstart[i] + seq_len(dat$nsire[i])]
    j <- (seq_len(ncalls) - 1L) * noff + i
    k <- (match(r$dam[j], dl) - 1) * dat$nsire[i] + match(r$sire[j], sl)
    unif <- unif + sum(cpos[start[i] + k + 1] - cpos[start[i] + 1])
  }
  list(seconds = seconds, uniforms = unif / ncalls)
}

# ---- results table -------------------------------------------------------------

rows <- list()
add <- function(scenario, figure, value, unit, ref_name = "", ref = NA, target = NA,
                met = NA) {
  rows[[length(rows) + 1L]] <<- data.frame(
    scenario = scenario, figure = figure, value = value, unit = unit, reference = ref_name,
    ref_value = ref, ratio = if (is.na(ref)) NA else value / ref, target = target,
    met = if (is.na(met)) "" else if (met) "yes" else "NO", stringsAsFactors = FALSE)
  r <- rows[[length(rows)]]
  cat(sprintf("  %-4s %-44s %10.3g %-18s %s\n", scenario, figure, value, unit,
              if (is.na(ref)) "" else sprintf("x%.2f of %s%s", r$ratio, ref_name,
                                              if (is.na(target)) "" else
                                                sprintf("  [target %s: %s]", target, r$met))))
}
ns_ <- function(s) s * 1e9

# ---- MCMC scenarios --------------------------------------------------------------

mcmc_scenario <- function(sc, nitt) {
  dat <- sc$dat
  L <- dat$nloci
  npairs <- sc$npairs
  indloc <- dat$nind * L
  samploc <- dat$nsamp * L
  cat(sprintf("\n%s: %d individuals, %d offspring, %d samples, %d loci, %.0f pairs, nitt %d\n",
              sc$label, dat$nind, dat$noff, dat$nsamp, L, npairs, nitt))
  nat <- list(nind = dat$nind, noff = dat$noff, ndam = dat$ndam, nsire = dat$nsire,
              nloci = L, nall = dat$nall, maxall = dat$maxall, offid = dat$offid,
              damid = dat$damid, sireid = dat$sireid, A = sc$st$A, mtype = dat$mtype)
  Gt <- t(sc$G)

  full <- per_iteration(sc, sc$est, nitt)
  dm <- design(nat, Gt)
  ref_mult <- multiply_pass(npairs, L) / (npairs * L)      # per pair-locus
  ref_read_pair <- read_pass(npairs) / npairs               # per pair
  ped <- per_iteration(sc, only(sc, "pedigree"), nitt)   # on the Cervus-model design
  spm <- sampp_model(sc, nat, dm$X)
  gen <- per_iteration(sc, only(sc, c("genotypes", "freqs")), nitt)
  err <- per_iteration(sc, only(sc, c("E1", "E2")), nitt)
  bet <- if (sc$est[["beta"]]) per_iteration(sc, only(sc, "beta"), nitt) else NA
  uss <- if (sc$est[["us"]]) per_iteration(sc, only(sc, "us"), nitt) else NA
  # output: a run that updates nothing and stores the genotype counts of every
  # iteration (the pair counts add two candidate look-ups per offspring)
  out <- per_iteration(sc, only(sc, character(0)), nitt, TRUE, writeG = TRUE)
  ref_read <- function(n) read_pass(n) / n
  ncrow <- sum(as.numeric(dat$ntdam) + dat$ntsire)
  unif <- uniform_cost()

  add(sc$label, "full iteration", full * 1e3, "ms/iteration", "design rebuild",
      dm$seconds * 1e3, "<= 4", full <= 4 * dm$seconds)
  add(sc$label, "design matrix (mendelian_pair_rows)", ns_(dm$seconds / (npairs * L)), "ns/pair-locus",
      "1 multiply/pair-locus", ns_(ref_mult), "<= 2", dm$seconds / (npairs * L) <= 2 * ref_mult)
  add(sc$label, "pedigree sampler (sample_pairs, as in the iteration)", ns_(spm$seconds / npairs),
      "ns/pair", "1 read/pair", ns_(ref_read_pair), "<= 5",
      spm$seconds / npairs <= 5 * ref_read_pair)
  add(sc$label, "  its uniforms alone (fixed draw order)", ns_(spm$uniforms * unif / npairs),
      "ns/pair", "1 read/pair", ns_(ref_read_pair))
  add(sc$label, "pedigree step, pedigree-only run (Cervus design)", ns_(ped / npairs),
      "ns/pair", "1 read/pair", ns_(ref_read_pair))
  add(sc$label, "genotype sampler (+ frequencies)", ns_(gen / indloc), "ns/individual-locus",
      "1 read/ind-locus", ns_(ref_read(indloc)))
  add(sc$label, "error rates (E1 + E2 updates)", ns_(err / samploc), "ns/sample-locus",
      "1 read/sample-locus", ns_(ref_read(samploc)))
  if (!is.na(bet))
    add(sc$label, "coefficients (beta update)", ns_(bet / ncrow), "ns/candidate row",
        "1 read/row", ns_(ref_read(ncrow)))
  if (!is.na(uss))
    add(sc$label, "unsampled numbers (us update)", ns_(uss / dat$noff), "ns/offspring",
        "1 read/offspring", ns_(ref_read(max(dat$noff, 1000)) ))
  add(sc$label, "output (genotype counts of one iteration)", ns_(out / indloc),
      "ns/individual-locus",
      "1 read/ind-locus", ns_(ref_read(indloc)))
  parts <- c(design = dm$seconds, pedigree = spm$seconds, genotypes = gen, errors = err,
             beta = if (is.na(bet)) 0 else bet, us = if (is.na(uss)) 0 else uss, output = out)
  cat(sprintf("  share of the iteration: %s (sum %.1f ms of %.1f ms)\n",
              paste(sprintf("%s %.0f%%", names(parts), 100 * parts / full), collapse = ", "),
              1e3 * sum(parts), 1e3 * full))
  invisible(list(nat = nat, Gt = Gt, dm = dm, full = full, ped = spm))
}

# ---- peak memory -------------------------------------------------------------------

status_kb <- function(field) {
  s <- readLines("/proc/self/status")
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", s[startsWith(s, paste0(field, ":"))]))
}
# Peak resident size of a full run in a fresh R process, which reads the
# prepared sampler arguments from a file: the peak minus the size just before the
# call (the kernel's peak counter is reset first).
peak_memory <- function(sc, nitt = 2L) {
  f <- tempfile(fileext = ".rds")
  saveRDS(mcmc_args(sc, sc$est, nitt), f)
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "suppressPackageStartupMessages(library(Deredov))",
    sprintf("a <- readRDS('%s')", f),
    "kb <- function(field) { s <- readLines('/proc/self/status')",
    "  as.numeric(sub('^[^0-9]*([0-9]+).*$', '\\\\1', s[startsWith(s, paste0(field, ':'))])) }",
    "invisible(gc())",
    "writeLines('5', '/proc/self/clear_refs')",
    "before <- kb('VmRSS')",
    "set.seed(7); invisible(Deredov:::dr_MCMCped(a))",
    "cat((kb('VmHWM') - before) * 1024, '\\n')"), script)
  out <- tryCatch(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE),
                  error = function(e) NA)
  unlink(c(f, script))
  as.numeric(out[length(out)])
}

# ---- run ---------------------------------------------------------------------------

cat("Deredov benchmark suite\n")
S1 <- make_scenario("S1", list(n_offspring = 1000, n_dams = 500, n_sires = 500,
                               n_unsampled_dams = 100, n_unsampled_sires = 100, n_loci = 15,
                               n_alleles = 12, repeat_rate = 0.1, beta = c(-3, -3),
                               n_candidates = 60, seed = 1), covariates = "distance")
r1 <- mcmc_scenario(S1, as.integer(Sys.getenv("DEREDOV_BENCH_NITT1", "20")))

# peak memory of a full S1 run against the arrays it must hold
dat <- S1$dat
pair_bytes <- 8 * S1$npairs
cov_bytes <- 8 * sum(lengths(dat$X))
geno_bytes <- 4 * (dat$nind + dat$nsamp) * ncol(S1$G) + 8 * length(S1$st$A)
must <- pair_bytes + cov_bytes + geno_bytes
tall <- sum(as.integer(dat$nall * 0.5 * dat$nall + dat$nall * 0.5))
counts <- 4 * S1$npairs + 4 * dat$nind * tall   # pair and genotype counts returned
peak <- peak_memory(S1)
if (!is.na(peak)) {
  add("S1", "peak memory of a run", peak / 2^20, "MiB", "pair+cov+genotype arrays",
      must / 2^20, "<= 1.5", peak <= 1.5 * must)
  add("S1", "  the same, the returned counts included", peak / 2^20, "MiB",
      "... + pair/genotype counts", (must + counts) / 2^20)
}

# linearity: double offspring, pairs, loci in turn (design matrix and sampler)
cat("\nS1 linearity: each of offspring, pairs, loci doubled\n")
nat <- r1$nat
Gt <- r1$Gt
more_pairs <- function(nat, extra = 25L) {
  set.seed(5)
  dams <- unique(nat$damid[nat$damid < nat$nind])
  sires <- unique(nat$sireid[nat$sireid < nat$nind])
  sd <- split(nat$damid, rep(seq_len(nat$noff), nat$ndam))
  ss <- split(nat$sireid, rep(seq_len(nat$noff), nat$nsire))
  # the extra candidates are mixed in, so that the drawn pair's position in
  # the list (which sets the number of draws) scales with the list
  add_to <- function(x, pool) {
    s <- x[x < nat$nind]
    c(sample(c(s, sample(setdiff(pool, s), extra))), x[x >= nat$nind])
  }
  sd <- lapply(sd, add_to, dams)
  ss <- lapply(ss, add_to, sires)
  within(nat, {
    damid <- unlist(sd); sireid <- unlist(ss); ndam <- lengths(sd); nsire <- lengths(ss)
  })
}
# the base case with its lists mixed in the same way (no candidate added)
nat <- more_pairs(nat, 0L)
twice_offspring <- within(nat, {
  noff <- 2L * noff; offid <- rep(offid, 2); ndam <- rep(ndam, 2); nsire <- rep(nsire, 2)
  damid <- rep(damid, 2); sireid <- rep(sireid, 2)
})
twice_pairs <- more_pairs(nat)
twice_loci <- within(nat, { nloci <- 2L * nloci; nall <- rep(nall, 2); A <- rep(A, 2) })
Gt2 <- rbind(Gt, Gt)   # loci doubled: every row's genotype repeated
work <- function(n) sum(as.numeric(n$ndam) * n$nsire) * n$nloci
lin <- function(what, n, G) {
  # base and doubled case timed back to back, best of 5 each, so that a
  # change of the machine's load between them shows less
  REPS <<- 5L
  on.exit(REPS <<- as.integer(Sys.getenv("DEREDOV_BENCH_REPS", "3")))
  base <- design(nat, Gt)
  base_d <- base$seconds
  base_p <- sampp_alone(nat, base$X)
  d <- design(n, G)
  p <- sampp_alone(n, d$X)
  w <- work(n) / work(nat)
  pw <- sum(as.numeric(n$ndam) * n$nsire) / sum(as.numeric(nat$ndam) * nat$nsire)
  # linear: the time grows at most as the work, within 10% (a per-unit cost
  # that falls as fixed costs spread over more work also passes)
  add("S1", sprintf("design x2 %s", what), d$seconds / base_d, "time ratio",
      "work ratio", w, "<= 1.1", d$seconds / base_d <= 1.1 * w)
  if (pw > 1.5)
    add("S1", sprintf("sampler x2 %s", what), p / base_p, "time ratio", "pair ratio", pw,
        "<= 1.1", p / base_p <= 1.1 * pw)
}
lin("offspring", twice_offspring, Gt)
lin("pairs", twice_pairs, Gt)
lin("loci", twice_loci, Gt2)
# ---- S4: screening entry points on S1's data -----------------------------------------
dat <- S1$dat
Gc <- ns$consensus_genotypes(dat)
L <- dat$nloci
cat(sprintf("\nS4: screening on S1 (%d offspring, %.0f pairs, %d loci)\n", dat$noff, S1$npairs, L))
fill_args <- list(as.integer(dat$nind), as.integer(dat$noff),
  as.integer(dat$ndam), as.integer(dat$nsire), as.integer(L), as.integer(dat$nall),
  as.integer(dat$maxall), integer(6), as.integer(dat$offid), as.integer(dat$damid),
  as.integer(dat$sireid), X = double(S1$npairs), as.double(S1$st$A), 0.01, 0.01,
  as.integer(t(Gc)), as.integer(dat$mtype))
fill <- best(function() secs(do.call(ns$dr_fillXG, fill_args)))
ncand <- sum(as.numeric(dat$ndam) + dat$nsire)
mm_args <- list(as.integer(dat$nind), as.integer(dat$noff),
  as.integer(dat$ndam), as.integer(dat$nsire), as.integer(L), as.integer(dat$offid),
  as.integer(dat$damid), as.integer(dat$sireid), mmD = integer(sum(dat$ndam)),
  mmS = integer(sum(dat$nsire)), as.integer(t(Gc)))
mm <- best(function() secs(for (k in 1:20) do.call(ns$dr_mismatches, mm_args))) / 20
ref_mult <- multiply_pass(S1$npairs, L) / (S1$npairs * L)
add("S4", "fillXG routine (with argument copies)", ns_(fill / (S1$npairs * L)), "ns/pair-locus",
    "1 multiply/pair-locus", ns_(ref_mult))
add("S4", "mismatches routine (with argument copies)", ns_(mm / (ncand * L)),
    "ns/candidate-locus", "1 read/cand-locus", ns_(read_pass(ncand * L) / (ncand * L)))

rm(S1, r1, nat, twice_offspring, twice_pairs, twice_loci, Gt, Gt2); invisible(gc())

S2 <- make_scenario("S2", list(n_offspring = 500, n_dams = 250, n_sires = 250,
                               n_unsampled_dams = 50, n_unsampled_sires = 50, n_loci = 200,
                               n_alleles = 2, n_candidates = 30, seed = 2))
mcmc_scenario(S2, as.integer(Sys.getenv("DEREDOV_BENCH_NITT2", "10")))
rm(S2); invisible(gc())

S3 <- make_scenario("S3", list(n_offspring = 300, n_dams = 150, n_sires = 150,
                               n_unsampled_dams = 30, n_unsampled_sires = 30, n_loci = 150,
                               marker = "dominant", n_candidates = 20, seed = 3),
                    marker = "dominant")
mcmc_scenario(S3, as.integer(Sys.getenv("DEREDOV_BENCH_NITT3", "20")))
rm(S3); invisible(gc())

elapsed <- proc.time()[["elapsed"]] - t_suite
cat(sprintf("\nsuite time %.0f s\n", elapsed))

# ---- append to bench/README.md ---------------------------------------------------------

tab <- do.call(rbind, rows)
fmt <- function(x) ifelse(is.na(x), "", formatC(x, digits = 3, format = "g"))
md <- c(
  sprintf("### Run of %s", format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")),
  "",
  sprintf("Machine: %s, %d cores, %.0f GiB RAM, load average %s before the run; %s.",
          sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
          parallel::detectCores(),
          as.numeric(sub("[^0-9]*([0-9]+).*", "\\1",
                         grep("^MemTotal", readLines("/proc/meminfo"), value = TRUE))) / 2^20,
          LOAD_BEFORE, R.version.string),
  sprintf("Suite time %.0f s. Ratios are value / reference, both measured in this run.",
          elapsed),
  "",
  "| scenario | figure | value | unit | reference | ref. value | ratio | target | met |",
  "|---|---|---|---|---|---|---|---|---|",
  sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |", tab$scenario, trimws(tab$figure),
          fmt(tab$value), tab$unit, tab$reference, fmt(tab$ref_value), fmt(tab$ratio),
          ifelse(is.na(tab$target), "", tab$target), tab$met),
  "")
if (Sys.getenv("DEREDOV_BENCH_NO_README") != "1") {
  readme <- file.path("bench", "README.md")
  cat(paste0("\n", paste(md, collapse = "\n")), file = readme, append = TRUE)
  cat("table appended to", readme, "\n")
}
