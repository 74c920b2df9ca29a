# Whole analyses beside a peer, measured in the same run.
#
#   make bench                                   (bench/run.R, then this script)
#   R_LIBS=$PWD/.lib Rscript bench/peers.R [options]
#
# Options (each also an environment variable):
#   --reps=N            runs of each tool per scenario; the median is shown
#                       (DEREDOV_PEERS_REPS, default 3; 1 for a quick run)
#   --no-large          skip the large SNP scenario (DEREDOV_PEERS_LARGE=0)
#   --only=a,b          scenarios to run, of snp, large, msat (DEREDOV_PEERS_ONLY)
#   --tools=a,b         tools of the SNP scenarios, of sequoia, deredov, joint
#                       (DEREDOV_PEERS_TOOLS, default sequoia,deredov); joint is
#                       Deredov's full joint model (model = "joint", every
#                       parameter estimated, its default length), with its
#                       convergence diagnostics printed beside the table
#   --max-mismatch=K    screen Deredov's SNP candidates at K mismatching loci
#                       in build_candidates() (DEREDOV_PEERS_MAX_MISMATCH;
#                       default: none given, the call a user makes with every
#                       default, which leaves screening to prepare_data())
#   --seed=S            seed of the simulations (DEREDOV_PEERS_SEED, default 1)
#   --memory-gb=G       address-space cap of each run (DEREDOV_PEERS_MEMORY_GB,
#                       default 60% of the machine's memory): a run that needs
#                       more stops with an allocation error
#
# Scenarios (made with the package's simulator; errors are random
# replacements by a genotype drawn from the allele frequencies, an error
# process neither tool fits):
#   snp    1,000 individuals: 300 adults (150 dams, 150 sires, 20% of each
#          unsampled, so 240 genotyped), 700 offspring; 200 SNPs with
#          frequencies from a Beta(2, 2); 1% errors, 2% missing.
#   large  5,000 genotyped individuals: 3,000 genotyped adults (1,875 dams
#          and 1,875 sires, 20% unsampled), 2,000 offspring; 500 SNPs;
#          1% errors, 2% missing.
#   msat   783 genotyped: 240 adults (120 dams, 120 sires, 25% unsampled),
#          600 offspring; 15 microsatellites x 12 alleles (Dirichlet(2)
#          frequencies); 2% errors, 3% missing. Deredov only: the user's
#          call without max_mismatch against the one screened at 3
#          mismatching loci.
#
# Both tools get the same information: the genotypes of the genotyped
# individuals, their sexes and birth years (adults born in years 1-8,
# offspring in year 10); unsampled adults are in no table. sequoia runs its
# parentage assignment (Module = "par", quiet, its error rate set to the
# simulated 1%); Deredov runs build_candidates() on the population table
# (sexes and birth years), prepare_data() and run_parentage() with every
# default. A tool's time runs from these inputs to its parentage table.
#
# Each run is a fresh `Rscript` child under `/usr/bin/time -v`: wall and CPU
# time (user + system, the child processes that run chains included) are
# taken inside the child around the analysis; peak memory is the maximum
# resident set size that `time` reports, which is that of the largest
# single process of the run (the R process or one of its forked chains,
# whichever is larger; forked chains share pages, so they are not summed).
# Without /usr/bin/time the R process's own peak (VmHWM) is shown instead.
#
# Scoring, over offspring: "found" is the share of genotyped true dams
# (sires) that the tool assigns; "false" counts assigned parents (dams and
# sires) that are not the true one, split into those whose true parent was
# genotyped (a wrong genotyped parent) and those whose true parent is
# unsampled. Deredov assigns each offspring's most probable dam and sire
# (the unsampled slot counts as no assignment); "false95" counts its false
# assignments at posterior probability >= 0.95.

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, env, default) {
  hit <- grep(paste0("^--", name, "(=|$)"), args, value = TRUE)
  if (length(hit)) {
    v <- sub(paste0("^--", name, "=?"), "", hit[length(hit)])
    return(if (nzchar(v)) v else "TRUE")
  }
  v <- Sys.getenv(env, "")
  if (nzchar(v)) v else default
}

script_path <- function() {
  f <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(f)) normalizePath(f[1]) else normalizePath("bench/peers.R")
}
PEER_LIB <- file.path(dirname(script_path()), ".lib-peers")

# ---- child: one analysis in a fresh process ---------------------------------

peak_own_kb <- function() {
  st <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmHWM", st, value = TRUE)))
}

cpu_total <- function(pt) sum(pt[c("user.self", "sys.self", "user.child", "sys.child")],
                              na.rm = TRUE)

run_sequoia <- function(inp) {
  .libPaths(c(PEER_LIB, .libPaths()))
  suppressPackageStartupMessages(library(sequoia))
  res <- sequoia::sequoia(GenoM = inp$geno_matrix, LifeHistData = inp$life_history,
                          Module = "par", Err = inp$error_rate, quiet = TRUE, Plot = FALSE,
                          # the simulator's ids (F001, M001) look like sequoia's dummies
                          DummyPrefix = c("dummyF", "dummyM"))
  ped <- res$PedigreePar
  data.frame(offspring = as.character(ped$id), dam = as.character(ped$dam),
             sire = as.character(ped$sire), p_dam = NA_real_, p_sire = NA_real_,
             stringsAsFactors = FALSE)
}

run_deredov <- function(inp, max_mismatch, model = NULL) {
  suppressPackageStartupMessages(library(Deredov))
  cand <- if (is.null(max_mismatch)) build_candidates(inp$population, inp$offspring)
          else build_candidates(inp$population, inp$offspring, genotypes = inp$genotypes,
                                max_mismatch = max_mismatch)
  dat <- prepare_data(inp$genotypes, cand)
  fit <- suppressWarnings(run_parentage(dat, model = model))
  pa <- parentage(fit)
  par <- summary(fit)$parameters
  out <- data.frame(offspring = pa$offspring, dam = pa$dam, sire = pa$sire, p_dam = pa$p_dam,
                    p_sire = pa$p_sire, stringsAsFactors = FALSE)
  attr(out, "diagnostics") <- c(min_ess = min(par$ess), max_rhat = max(par$rhat),
                                agree = mean(chain_agreement(fit)$agree),
                                nitt = fit$settings$nitt)
  out
}

child_main <- function() {
  tool <- opt("child", "", "")
  inp <- readRDS(opt("input", "", ""))
  mm <- opt("max-mismatch", "", "")
  mm <- if (nzchar(mm) && mm != "none") as.integer(mm) else NULL
  set.seed(as.integer(opt("run-seed", "", "1")))
  gc()
  t0 <- proc.time()
  ped <- switch(tool, sequoia = run_sequoia(inp), deredov = run_deredov(inp, mm),
                joint = run_deredov(inp, mm, model = "joint"))
  t1 <- proc.time() - t0
  saveRDS(list(parentage = ped, wall = t1[["elapsed"]], cpu = cpu_total(t1),
               own_peak_kb = peak_own_kb()), opt("output", "", ""))
}

# ---- parent: scenarios, runs, scoring ---------------------------------------

install_sequoia <- function() {
  if (requireNamespace("sequoia", lib.loc = PEER_LIB, quietly = TRUE)) return(invisible())
  dir.create(PEER_LIB, showWarnings = FALSE, recursive = TRUE)
  repos <- getOption("repos")
  if (!length(repos) || is.na(repos["CRAN"]) || repos["CRAN"] == "@CRAN@") {
    # no repository configured: R's default mirror
    utils::chooseCRANmirror(graphics = FALSE, ind = 1)
    repos <- getOption("repos")
  }
  cat("installing sequoia into", PEER_LIB, "\n")
  utils::install.packages("sequoia", lib = PEER_LIB, repos = repos, quiet = TRUE)
  if (!requireNamespace("sequoia", lib.loc = PEER_LIB, quietly = TRUE))
    stop("sequoia could not be installed into ", PEER_LIB, call. = FALSE)
}

# SNP genotypes as counts of the second allele (0/1/2, -9 missing), one row
# per genotyped individual, for sequoia.
snp_counts <- function(geno) {
  loci <- seq(2, ncol(geno), 2)
  second <- vapply(loci, function(j) max(geno[[j]], geno[[j + 1]], na.rm = TRUE), 0)
  M <- vapply(seq_along(loci), function(k) {
    a <- geno[[loci[k]]]
    b <- geno[[loci[k] + 1]]
    ifelse(is.na(a) | is.na(b), -9L, as.integer(a == second[k]) + as.integer(b == second[k]))
  }, integer(nrow(geno)))
  M <- matrix(M, nrow(geno))
  rownames(M) <- geno$id
  M
}

make_inputs <- function(sim, error_rate) {
  geno_ids <- unique(sim$genotypes$id)
  pop <- sim$population[sim$population$id %in% geno_ids, c("id", "sex", "birth")]
  inp <- list(genotypes = sim$genotypes, population = pop, offspring = sim$offspring,
              error_rate = error_rate)
  if (sim$truth$marker == "codominant" &&
      all(vapply(sim$truth$freqs, length, 1L) == 2L)) {
    inp$geno_matrix <- snp_counts(sim$genotypes)
    inp$life_history <- data.frame(ID = pop$id, Sex = ifelse(pop$sex == "F", 1L, 2L),
                                   BirthYear = as.integer(pop$birth), stringsAsFactors = FALSE)
  }
  inp
}

score <- function(ped, sim) {
  tr <- sim$pedigree
  p <- ped[match(tr$offspring, ped$offspring), ]
  one <- function(role) {
    truth <- ifelse(tr[[paste0(role, "_sampled")]], tr[[role]], NA)
    got <- p[[role]]
    got[!is.na(got) & !nzchar(got)] <- NA
    pr <- p[[paste0("p_", role)]]
    assigned <- !is.na(got)
    wrong <- assigned & (is.na(truth) | got != truth)
    c(found = mean((!is.na(got) & got == truth)[!is.na(truth)]),
      n_typed = sum(!is.na(truth)),
      false_typed = sum(wrong & !is.na(truth)), false_unsampled = sum(wrong & is.na(truth)),
      false95 = if (all(is.na(pr))) NA else sum(wrong & pr >= 0.95, na.rm = TRUE))
  }
  d <- one("dam")
  s <- one("sire")
  c(found_dam = d[["found"]], found_sire = s[["found"]],
    false_typed = d[["false_typed"]] + s[["false_typed"]],
    false_unsampled = d[["false_unsampled"]] + s[["false_unsampled"]],
    false95 = d[["false95"]] + s[["false95"]])
}

have_time <- file.exists("/usr/bin/time")
MEMORY_CAP_KB <- NA_real_
mem_total_kb <- function() {
  m <- grep("^MemTotal", readLines("/proc/meminfo"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", m))
}

run_child <- function(tool, input, run_seed, max_mismatch = NULL) {
  out <- tempfile(fileext = ".rds")
  err <- tempfile(fileext = ".txt")
  on.exit(unlink(c(out, err)), add = TRUE)
  rscript <- file.path(R.home("bin"), "Rscript")
  child_args <- c(script_path(), paste0("--child=", tool), paste0("--input=", input),
                  paste0("--output=", out), paste0("--run-seed=", run_seed),
                  paste0("--max-mismatch=", if (is.null(max_mismatch)) "none" else max_mismatch))
  # the child's address space is capped, so that a run that needs more
  # memory than the machine has fails with an allocation error instead of
  # waking the kernel's out-of-memory killer
  cmd <- paste(c(if (have_time) c("/usr/bin/time", "-v"), shQuote(rscript), shQuote(child_args)),
               collapse = " ")
  status <- system2("sh", c("-c", shQuote(sprintf("ulimit -v %s; exec %s",
                                                   if (is.na(MEMORY_CAP_KB)) "unlimited"
                                                   else sprintf("%.0f", MEMORY_CAP_KB), cmd))),
                    stdout = "", stderr = err)
  log <- readLines(err, warn = FALSE)
  if (!file.exists(out)) {
    cat(tail(log, 30), sep = "\n")
    stop(sprintf("the %s run failed (exit status %s)", tool, status), call. = FALSE)
  }
  r <- readRDS(out)
  peak <- if (have_time) {
    as.numeric(sub(".*: *", "", grep("Maximum resident set size", log, value = TRUE)))
  } else r$own_peak_kb
  r$peak_mb <- peak / 1024
  r
}

median_row <- function(runs, sim, label) {
  sc <- t(vapply(runs, function(r) score(r$parentage, sim), numeric(5)))
  data.frame(run = label, reps = length(runs),
             wall_s = stats::median(vapply(runs, `[[`, 0, "wall")),
             cpu_s = stats::median(vapply(runs, `[[`, 0, "cpu")),
             peak_mb = stats::median(vapply(runs, `[[`, 0, "peak_mb")),
             found_dam = stats::median(sc[, "found_dam"]),
             found_sire = stats::median(sc[, "found_sire"]),
             false_typed = stats::median(sc[, "false_typed"]),
             false_unsampled = stats::median(sc[, "false_unsampled"]),
             false95 = stats::median(sc[, "false95"]), stringsAsFactors = FALSE)
}

show_table <- function(tab) {
  f <- tab
  for (nm in c("wall_s", "cpu_s")) f[[nm]] <- sprintf("%.1f", tab[[nm]])
  f$peak_mb <- sprintf("%.0f", tab$peak_mb)
  for (nm in c("found_dam", "found_sire")) f[[nm]] <- sprintf("%.4f", tab[[nm]])
  f$false95 <- ifelse(is.na(tab$false95), "-", format(tab$false95))
  print(f, row.names = FALSE)
}

snp_scenario <- function(name, n_total, n_off, n_loci, seed) {
  n_parents <- n_total / 2
  sim <- Deredov::simulate_parentage(
    n_offspring = n_off, n_dams = n_parents, n_sires = n_parents, p_unsampled = 0.2,
    n_loci = n_loci, n_alleles = 2, error_model = "replace", replace_rate = 0.01,
    missing = 0.02, seed = seed)
  list(name = name, sim = sim, inputs = make_inputs(sim, 0.01))
}

run_snp <- function(sc, reps, tools, max_mismatch) {
  input <- tempfile(fileext = ".rds")
  on.exit(unlink(input), add = TRUE)
  saveRDS(sc$inputs, input)
  runs <- list(sequoia = list(), deredov = list(), joint = list())
  for (k in seq_len(reps)) {
    for (tool in tools) {
      cat(sprintf("  %s: %s run %d of %d ... ", sc$name, tool, k, reps))
      r <- run_child(tool, input, k, if (tool != "sequoia") max_mismatch)
      cat(sprintf("%.1f s\n", r$wall))
      runs[[tool]][[k]] <- r
    }
  }
  screened <- if (!is.null(max_mismatch)) sprintf(" (max_mismatch = %d)", max_mismatch) else ""
  lab <- c(sequoia = "sequoia (par)", deredov = paste0("Deredov default", screened),
           joint = paste0("Deredov joint model", screened))
  tab <- do.call(rbind, lapply(tools, function(t) median_row(runs[[t]], sc$sim, lab[[t]])))
  cat(sprintf("\n%s: %d genotyped individuals (%d offspring), %d SNPs\n", sc$name,
              nrow(sc$inputs$population), length(sc$sim$offspring),
              length(sc$sim$truth$freqs)))
  show_table(tab)
  row <- stats::setNames(seq_along(tools), tools)
  for (t in intersect(c("deredov", "joint"), tools)) {
    if ("sequoia" %in% tools)
      cat(sprintf("time ratio %s / sequoia: wall %.2f, CPU %.2f\n", lab[[t]],
                  tab$wall_s[row[[t]]] / tab$wall_s[row[["sequoia"]]],
                  tab$cpu_s[row[[t]]] / tab$cpu_s[row[["sequoia"]]]))
    d <- vapply(runs[[t]], function(r) attr(r$parentage, "diagnostics"), numeric(4))
    cat(sprintf("  %s convergence per run: iterations %s; min ESS %s; max Rhat %s; chains agree on %s of offspring\n",
                lab[[t]], paste(d["nitt", ], collapse = ", "),
                paste(sprintf("%.0f", d["min_ess", ]), collapse = ", "),
                paste(sprintf("%.3f", d["max_rhat", ]), collapse = ", "),
                paste(sprintf("%.3f", d["agree", ]), collapse = ", ")))
  }
  tab
}

run_msat <- function(reps, seed) {
  sim <- Deredov::simulate_parentage(
    n_offspring = 600, n_dams = 120, n_sires = 120, p_unsampled = 0.25, n_loci = 15,
    n_alleles = 12, freq_shape = 2, error_model = "replace", replace_rate = 0.02,
    missing = 0.03, seed = seed)
  input <- tempfile(fileext = ".rds")
  on.exit(unlink(input), add = TRUE)
  saveRDS(make_inputs(sim, 0.02), input)
  runs <- list(unscreened = list(), screened = list())
  label <- c(unscreened = "no max_mismatch", screened = "max_mismatch = 3")
  for (k in seq_len(reps)) {
    for (v in names(runs)) {
      cat(sprintf("  msat: Deredov, %s, run %d of %d ... ", label[[v]], k, reps))
      r <- run_child("deredov", input, k, if (v == "screened") 3L)
      cat(sprintf("%.1f s\n", r$wall))
      runs[[v]][[k]] <- r
    }
  }
  tab <- rbind(median_row(runs$unscreened, sim, "Deredov default, no max_mismatch"),
               median_row(runs$screened, sim, "Deredov default, max_mismatch = 3"))
  cat(sprintf("\nmsat: %d genotyped individuals (%d offspring), 15 loci x 12 alleles\n",
              length(unique(sim$genotypes$id)), length(sim$offspring)))
  show_table(tab)
  cat(sprintf("time ratio no max_mismatch / max_mismatch = 3: wall %.2f, CPU %.2f\n",
              tab$wall_s[1] / tab$wall_s[2], tab$cpu_s[1] / tab$cpu_s[2]))
  tab
}

parent_main <- function() {
  reps <- as.integer(opt("reps", "DEREDOV_PEERS_REPS", "3"))
  only <- strsplit(opt("only", "DEREDOV_PEERS_ONLY", "snp,large,msat"), ",")[[1]]
  if (opt("no-large", "", "") == "TRUE" || Sys.getenv("DEREDOV_PEERS_LARGE") == "0")
    only <- setdiff(only, "large")
  tools <- strsplit(opt("tools", "DEREDOV_PEERS_TOOLS", "sequoia,deredov"), ",")[[1]]
  mm <- opt("max-mismatch", "DEREDOV_PEERS_MAX_MISMATCH", "")
  mm <- if (nzchar(mm)) as.integer(mm) else NULL
  seed <- as.integer(opt("seed", "DEREDOV_PEERS_SEED", "1"))
  MEMORY_CAP_KB <<- 1024^2 * as.numeric(opt("memory-gb", "DEREDOV_PEERS_MEMORY_GB",
                                            format(0.6 * mem_total_kb() / 1024^2)))
  stopifnot(reps >= 1, all(only %in% c("snp", "large", "msat")),
            all(tools %in% c("sequoia", "deredov", "joint")))
  t_all <- proc.time()[["elapsed"]]
  load <- paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
  cat(sprintf("Whole analyses beside a peer: %s, %s; %d run(s) per tool, median shown; load %s\n",
              R.version.string, format(Sys.time(), "%Y-%m-%d %H:%M %Z"), reps, load))
  cat(sprintf("memory cap per run %.1f GB; ", MEMORY_CAP_KB / 1024^2))
  cat("peak memory:", if (have_time) "largest process of the run (/usr/bin/time -v)"
      else "the R process (VmHWM; /usr/bin/time not found)", "\n")
  if ("sequoia" %in% tools && any(c("snp", "large") %in% only)) {
    install_sequoia()
    cat("sequoia", as.character(utils::packageVersion("sequoia", lib.loc = PEER_LIB)), "\n")
  }
  cat("Deredov", as.character(utils::packageVersion("Deredov")), "\n\n")
  if ("snp" %in% only) run_snp(snp_scenario("snp", 300, 700, 200, seed), reps, tools, mm)
  if ("large" %in% only) {
    cat("\n")
    run_snp(snp_scenario("large", 3750, 2000, 500, seed), reps, tools, mm)
  }
  if ("msat" %in% only) {
    cat("\n")
    run_msat(reps, seed)
  }
  cat(sprintf("\ntotal time %.0f s\n", proc.time()[["elapsed"]] - t_all))
}

if (nzchar(opt("child", "", ""))) child_main() else parent_main()
