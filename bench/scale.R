# Scale series: the default analysis of SNP data from 5,000 to 100,000
# genotyped individuals, each step timed, peak memory and accuracy measured,
# beside sequoia (parentage module) on the same data in the same run.
#
#   make install
#   R_LIBS=$PWD/.lib Rscript bench/scale.R [sizes] [sequoia cap in seconds]
#   e.g. R_LIBS=$PWD/.lib Rscript bench/scale.R 5000,10000,20000 600
#
# Data (a dedicated simulator, vectorised, below): N genotyped individuals,
# a fifth of them offspring (born in year 10), the others adults (born in
# years 1 to 8, half dams, half sires); the parents of the offspring are
# drawn uniformly from all adults, a fifth of whom were never genotyped
# (they are in no table: the analysis sees them as unsampled parents);
# 500 SNPs with minor-allele frequencies uniform in 0.2 to 0.5, 1% missing
# calls and 0.5% of calls replaced by a random genotype.
#
# Every step runs in a child Rscript under /usr/bin/time -v, which gives
# the child's peak resident memory: the Deredov child times reading the
# dosage matrix (read_dosage), build_candidates(), prepare_data() and
# run_parentage() with their defaults (so every adult is a candidate of
# every offspring by age, screened by mismatches in the native library);
# the sequoia child runs sequoia(Module = "par") on the same dosages and
# birth years, stopped after the cap. Accuracy: share of genotyped true
# parents assigned with probability >= 0.95 (sequoia: assigned), and
# wrong assignments (p >= 0.95) per 100 offspring.
#
# Times are wall-clock seconds of each step; "CPU s" is the child's user +
# system time (its forked chains included), a figure that depends less on
# other work on the machine. Results are printed, written to bench/results/<date>-scale.md with a plot
# of time and memory against size (bench/results/<date>-scale.png).

args <- commandArgs(trailingOnly = TRUE)

simulate_scale <- function(n, n_snp = 500, seed = 1) {
  set.seed(seed)
  n_off <- n %/% 5
  n_adult <- n - n_off
  n_untyped <- round(n_adult / 4)          # a fifth of all adults
  n_all <- n_adult + n_untyped
  sex <- rep(c(1L, 2L), length.out = n_all)  # 1 dam, 2 sire
  maf <- stats::runif(n_snp, 0.2, 0.5)
  adults <- matrix(stats::rbinom(n_all * n_snp, 2, rep(maf, each = n_all)), n_all, n_snp)
  dams <- which(sex == 1L)
  sires <- which(sex == 2L)
  dam <- dams[sample.int(length(dams), n_off, TRUE)]
  sire <- sires[sample.int(length(sires), n_off, TRUE)]
  gam <- function(g) stats::rbinom(length(g), 1, g / 2)
  off <- matrix(gam(adults[dam, ]) + gam(adults[sire, ]), n_off, n_snp)
  typed <- seq_len(n_adult)                  # adults beyond n_adult are never genotyped
  geno <- rbind(adults[typed, ], off)
  err <- stats::runif(length(geno)) < 0.005
  geno[err] <- stats::rbinom(sum(err), 2, rep(maf, each = nrow(geno))[err])
  geno[stats::runif(length(geno)) < 0.01] <- -9L
  ids <- c(sprintf("a%06d", typed), sprintf("o%06d", seq_len(n_off)))
  storage.mode(geno) <- "integer"
  dimnames(geno) <- list(ids, sprintf("snp%03d", seq_len(n_snp)))
  adult_id <- c(sprintf("a%06d", seq_len(n_all)))
  list(dosage = geno,
       population = data.frame(id = ids, sex = c(c("F", "M")[sex[typed]], rep(NA, n_off)),
                               birth = c(sample(1:8, n_adult, TRUE), rep(10, n_off)),
                               stringsAsFactors = FALSE),
       offspring = ids[n_adult + seq_len(n_off)],
       truth = data.frame(offspring = ids[n_adult + seq_len(n_off)],
                          dam = ifelse(dam <= n_adult, adult_id[dam], NA),
                          sire = ifelse(sire <= n_adult, adult_id[sire], NA),
                          stringsAsFactors = FALSE))
}

# Per true parent: assigned ids and probabilities of the offspring `off`.
accuracy <- function(truth, off, dam, p_dam, sire, p_sire) {
  m <- match(truth$offspring, off)
  found <- function(t, a, p) !is.na(t) & !is.na(a) & a == t & p >= 0.95
  wrong <- function(t, a, p) !is.na(a) & p >= 0.95 & (is.na(t) | a != t)
  typed <- sum(!is.na(truth$dam)) + sum(!is.na(truth$sire))
  c(found = 100 * (sum(found(truth$dam, dam[m], p_dam[m])) +
                     sum(found(truth$sire, sire[m], p_sire[m]))) / typed,
    false_per_100 = 100 * (sum(wrong(truth$dam, dam[m], p_dam[m])) +
                             sum(wrong(truth$sire, sire[m], p_sire[m]))) / nrow(truth))
}

child_deredov <- function(data_file, out_file) {
  suppressPackageStartupMessages(library(Deredov))
  sim <- readRDS(data_file)
  t <- c()
  tick <- function(name, expr) {
    t0 <- proc.time()[["elapsed"]]
    v <- force(expr)
    t[[name]] <<- proc.time()[["elapsed"]] - t0
    v
  }
  g <- tick("read", read_dosage(sim$dosage))
  cand <- tick("candidates", suppressWarnings(build_candidates(sim$population, sim$offspring,
                                                                genotypes = g)))
  dat <- tick("prepare", suppressWarnings(prepare_data(g, cand, population = sim$population)))
  fit <- tick("run", run_parentage(dat, seed = 1, verbose = FALSE))
  p <- parentage(fit, screen = FALSE)
  acc <- accuracy(sim$truth, p$offspring, p$dam, p$p_dam, p$sire, p$p_sire)
  saveRDS(list(times = unlist(t), accuracy = acc, rows = nrow(cand),
               iterations = fit$nstore), out_file)
}

child_sequoia <- function(data_file, out_file) {
  suppressPackageStartupMessages(library(sequoia))
  sim <- readRDS(data_file)
  lh <- data.frame(ID = sim$population$id,
                   Sex = ifelse(is.na(sim$population$sex), 3L,
                                ifelse(sim$population$sex == "F", 1L, 2L)),
                   BirthYear = sim$population$birth)
  t0 <- proc.time()[["elapsed"]]
  res <- sequoia(GenoM = sim$dosage, LifeHistData = lh, Module = "par", quiet = TRUE,
                 Plot = FALSE)
  el <- proc.time()[["elapsed"]] - t0
  ped <- res$PedigreePar
  one <- rep(1, nrow(ped))
  acc <- accuracy(sim$truth, ped$id, ped$dam, one, ped$sire, one)
  saveRDS(list(times = c(run = el), accuracy = acc), out_file)
}

# Runs `what` on `data_file` in a child Rscript under /usr/bin/time -v,
# stopped after `cap` seconds; returns its result and peak memory (GB).
run_child <- function(what, data_file, cap) {
  out <- tempfile(fileext = ".rds")
  log <- tempfile()
  t0 <- proc.time()[["elapsed"]]
  status <- system2("timeout", c(cap, "/usr/bin/time", "-v", "Rscript", "bench/scale.R",
                                  "--child", what, data_file, out),
                    stdout = log, stderr = log)
  wall <- proc.time()[["elapsed"]] - t0
  txt <- readLines(log)
  field <- function(name) as.numeric(sub(".*: ", "", grep(name, txt, value = TRUE, fixed = TRUE)))
  rss <- field("Maximum resident set size")
  cpu <- sum(field("User time (seconds)"), field("System time (seconds)"))
  res <- if (file.exists(out)) readRDS(out) else NULL
  if (is.null(res) && status != 124) message(paste(utils::tail(txt, 20), collapse = "\n"))
  list(result = res, peak_gb = if (length(rss)) rss / 1024^2 else NA, wall = wall,
       cpu = if (length(rss)) cpu else NA, timed_out = status == 124)
}

main <- function(sizes, cap) {
  rows <- list()
  stopped <- FALSE
  for (n in sizes) {
    sim <- simulate_scale(n)
    data_file <- tempfile(fileext = ".rds")
    saveRDS(sim, data_file, compress = FALSE)
    rm(sim); invisible(gc())
    load <- paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
    d <- run_child("deredov", data_file, 3600)
    # a size sequoia did not finish within the cap rules out the larger ones
    s <- if (!stopped && requireNamespace("sequoia", quietly = TRUE))
           run_child("sequoia", data_file, cap)
         else list(result = NULL, peak_gb = NA, timed_out = NA)
    if (isTRUE(s$timed_out)) stopped <- TRUE
    tm <- d$result$times
    row <- data.frame(genotyped = n, read = tm[["read"]], candidates = tm[["candidates"]],
                      prepare = tm[["prepare"]], run = tm[["run"]], total = sum(tm),
                      cpu = d$cpu,
                      peak_gb = d$peak_gb, found_pct = d$result$accuracy[["found"]],
                      false_per_100 = d$result$accuracy[["false_per_100"]],
                      candidate_rows = d$result$rows,
                      sequoia_s = if (isTRUE(s$timed_out)) NA else s$result$times[["run"]],
                      sequoia_gb = if (isTRUE(s$timed_out)) NA else s$peak_gb,
                      sequoia_cpu = if (isTRUE(s$timed_out)) NA else s$cpu,
                      sequoia_found = if (is.null(s$result)) NA else s$result$accuracy[["found"]],
                      sequoia_false = if (is.null(s$result)) NA
                                      else s$result$accuracy[["false_per_100"]],
                      sequoia_note = if (isTRUE(s$timed_out)) sprintf("stopped at %d s", cap)
                                     else if (is.na(s$timed_out)) "not run" else "",
                      load_before = load)
    print(row)
    rows[[length(rows) + 1]] <- row
    unlink(data_file)
  }
  do.call(rbind, rows)
}

write_results <- function(tab, cap, command) {
  day <- format(Sys.Date())
  png_file <- file.path("bench/results", paste0(day, "-scale.png"))
  grDevices::png(png_file, width = 900, height = 420)
  op <- graphics::par(mfrow = c(1, 2))
  graphics::plot(tab$genotyped, tab$total, log = "xy", type = "b", pch = 19,
                 xlab = "genotyped individuals", ylab = "seconds", main = "time",
                 ylim = range(c(tab$total, tab$sequoia_s), na.rm = TRUE))
  graphics::lines(tab$genotyped, tab$sequoia_s, type = "b", pch = 1, lty = 2)
  graphics::legend("topleft", c("Deredov (all steps)", "sequoia (par)"), pch = c(19, 1),
                   lty = 1:2, bty = "n")
  graphics::plot(tab$genotyped, tab$peak_gb, log = "xy", type = "b", pch = 19,
                 xlab = "genotyped individuals", ylab = "GB", main = "peak memory",
                 ylim = range(c(tab$peak_gb, tab$sequoia_gb), na.rm = TRUE))
  graphics::lines(tab$genotyped, tab$sequoia_gb, type = "b", pch = 1, lty = 2)
  graphics::par(op)
  grDevices::dev.off()
  f <- file.path("bench/results", paste0(day, "-scale.md"))
  fmt <- function(x, d = 1) ifelse(is.na(x), "-", formatC(x, format = "f", digits = d))
  lines <- c(sprintf("# Scale series, %s", day), "", "Command:", "",
             paste0("    ", command), "",
             sprintf("Machine: %s, %d cores; sequoia capped at %d s per size.",
                     R.version.string, parallel::detectCores(), cap), "",
             "| genotyped | read s | candidates s | prepare s | run s | total s | CPU s | peak GB | found % | false /100 | rows kept | sequoia s | sequoia CPU s | sequoia GB | sequoia found % | sequoia false /100 | load before |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
             sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
                     format(tab$genotyped, big.mark = ","), fmt(tab$read), fmt(tab$candidates),
                     fmt(tab$prepare), fmt(tab$run), fmt(tab$total), fmt(tab$cpu),
                     fmt(tab$peak_gb, 2),
                     fmt(tab$found_pct, 2), fmt(tab$false_per_100, 2),
                     format(tab$candidate_rows, big.mark = ","),
                     ifelse(nzchar(tab$sequoia_note), tab$sequoia_note, fmt(tab$sequoia_s)),
                     fmt(tab$sequoia_cpu), fmt(tab$sequoia_gb, 2), fmt(tab$sequoia_found, 2),
                     fmt(tab$sequoia_false, 2), tab$load_before),
             "", sprintf("Plot: %s", basename(png_file)))
  if (file.exists(f)) lines <- c(readLines(f), "", lines[-1])
  writeLines(lines, f)
  f
}

if (length(args) && args[1] == "--child") {
  if (args[2] == "deredov") child_deredov(args[3], args[4]) else child_sequoia(args[3], args[4])
} else {
  sizes <- if (length(args) >= 1) as.numeric(strsplit(args[1], ",")[[1]])
           else c(5000, 10000, 20000, 50000, 100000)
  cap <- if (length(args) >= 2) as.integer(args[2]) else 600L
  tab <- main(sizes, cap)
  f <- write_results(tab, cap, paste("R_LIBS=$PWD/.lib Rscript bench/scale.R",
                                     paste(format(sizes, scientific = FALSE, trim = TRUE), collapse = ","), cap))
  cat("written to", f, "\n")
}
