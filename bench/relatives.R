# Relatives are not parents: confident false parents in populations full of
# kin, Deredov beside sequoia's 'par' and 'ped' modules in the same run.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/relatives.R [options]
#
# Options:
#   --only=a,b        scenarios (default all): snp05, snp2het, ms, msnull, hsg5, griffin
#   --tools=a,b       of deredov, par, ped (default all three; sequoia only
#                     runs on SNP scenarios), and deredov_pl: Deredov with one
#                     error rate per locus (run_parentage(per_locus = TRUE)),
#                     and deredov_latent: Deredov with latent parents
#                     (run_parentage(latent = TRUE))
#   --ped-cap=S       seconds after which a sequoia 'ped' run is stopped (default 300)
#   --seed=S          seed of the simulations (default 1)
#   --out=FILE        also write the table as markdown to FILE
#
# Scenarios. Made by simulate_generations(): 8 cohorts of 100 after 40
# founders of each sex, breeding from age 2 to 5, a dam keeping her last
# sire with probability 1/2, 30% of the adults never genotyped; the two
# youngest cohorts (200) are the offspring, every genotyped older individual
# of the right sex a candidate by age (build_candidates() on sexes and birth
# years), so older full and half sibs, aunts, uncles and grandparents are
# among the candidates.
#   snp05    200 SNPs, 0.5% of genotypes replaced by random ones, 1% missing
#   snp2het  200 SNPs with 2% replaced, plus 4 SNPs whose heterozygotes are
#            read as homozygotes half of the time
#   ms       12 microsatellites (10 alleles, Dirichlet(2) frequencies), 1% replaced
#   msnull   the same with a null allele of frequency 0.15 at 2 of the loci
# From sequoia's example pedigrees, genotypes from its SimGeno (200 SNPs,
# 40% of parents not genotyped, its default error model at rate 0.001); the
# two youngest cohorts are the offspring:
#   hsg5     Ped_HSg5 (1,000 individuals, 5 discrete generations)
#   griffin  Ped_griffin (200 individuals, overlapping generations)
#
# Tools, each in a fresh R process (callr), time from the tables to the
# parentage table:
#   deredov  build_candidates(), prepare_data(), run_parentage() and
#            parentage(), every default
#   par/ped  sequoia(GenoM, LifeHistData, Module = "par" / "ped",
#            Err = the simulated error rate)
#
# Figures per scenario and tool, over the offspring: false parents at
# p >= 0.95 per 100 offspring (sequoia: every assignment counts, it gives no
# probability); the share of genotyped true parents assigned at p >= 0.95;
# calibration: the assignments (a genotyped parent as the most probable
# one) whose probability falls in 0.5-0.8, 0.8-0.95 and >= 0.95, and the
# share of them that are right; wall time.

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[length(hit)]) else default
}
ALL <- c("snp05", "snp2het", "ms", "msnull", "hsg5", "griffin")
only <- strsplit(opt("only", paste(ALL, collapse = ",")), ",")[[1]]
tools <- strsplit(opt("tools", "deredov,par,ped"), ",")[[1]]
ped_cap <- as.numeric(opt("ped-cap", "300"))
seed <- as.integer(opt("seed", "1"))
out_file <- opt("out", "")

suppressPackageStartupMessages(library(Deredov))

# ---- data ---------------------------------------------------------------

# SNP genotypes of a two-column-per-locus table as counts of the second
# allele (0/1/2, -9 missing) for sequoia.
snp_counts <- function(geno) {
  cols <- seq(2, ncol(geno), 2)
  M <- vapply(cols, function(j) {
    a <- geno[[j]]
    b <- geno[[j + 1]]
    ifelse(is.na(a) | is.na(b), -9L, as.integer(a == 2L) + as.integer(b == 2L))
  }, integer(nrow(geno)))
  M <- matrix(M, nrow(geno))
  rownames(M) <- geno$id
  M
}

# sequoia's counts back to two allele columns per locus.
count_alleles <- function(M) {
  M[M < 0] <- NA
  g <- data.frame(id = rownames(M), stringsAsFactors = FALSE)
  for (l in seq_len(ncol(M))) {
    g[[sprintf("S%03d.1", l)]] <- ifelse(M[, l] == 2L, 2L, 1L)
    g[[sprintf("S%03d.2", l)]] <- ifelse(M[, l] >= 1L, 2L, 1L)
  }
  g
}

simulated <- function(name) {
  p <- switch(name,
    snp05 = list(n_loci = 200, n_alleles = 2, error_rate = 0.005),
    snp2het = list(n_loci = 204, n_alleles = 2, error_rate = 0.02, n_dropout_loci = 4),
    ms = list(n_loci = 12, n_alleles = 10, error_rate = 0.01),
    msnull = list(n_loci = 12, n_alleles = 10, error_rate = 0.01, n_null_loci = 2))
  sim <- do.call(simulate_generations, c(p, list(seed = seed)))
  snp <- p$n_alleles == 2
  pop <- sim$population
  list(name = name, genotypes = sim$genotypes, population = pop, offspring = sim$offspring,
       truth = sim$pedigree, error_rate = p$error_rate, snp = snp,
       geno_matrix = if (snp) snp_counts(sim$genotypes),
       life_history = data.frame(ID = pop$id, Sex = ifelse(pop$sex == "F", 1L, 2L),
                                 BirthYear = as.integer(pop$birth)))
}

from_sequoia <- function(name) {
  ped <- switch(name, hsg5 = sequoia::Ped_HSg5, griffin = sequoia::Ped_griffin)
  ped <- data.frame(id = as.character(ped[[1]]), dam = as.character(ped[[2]]),
                    sire = as.character(ped[[3]]), stringsAsFactors = FALSE)
  if (name == "hsg5") {
    lh <- sequoia::LH_HSg5
    lh <- data.frame(ID = as.character(lh$ID), Sex = lh$Sex, BirthYear = lh$BirthYear)
  } else {
    g <- sequoia::Ped_griffin
    lh <- data.frame(ID = as.character(g$id), Sex = ifelse(grepl("_F$", g$id), 1L, 2L),
                     BirthYear = g$birthyear)
  }
  set.seed(seed)
  M <- sequoia::SimGeno(ped, nSnp = 200, ParMis = 0.4, SnpError = 0.001, quiet = TRUE)
  typed <- rownames(M)
  lh <- lh[lh$ID %in% typed, ]
  years <- sort(unique(lh$BirthYear), decreasing = TRUE)
  off <- lh$ID[lh$BirthYear %in% years[1:2]]
  tr <- ped[match(off, ped$id), ]
  truth <- data.frame(offspring = off, dam = tr$dam, sire = tr$sire,
                      dam_sampled = !is.na(tr$dam) & tr$dam %in% typed,
                      sire_sampled = !is.na(tr$sire) & tr$sire %in% typed,
                      stringsAsFactors = FALSE)
  list(name = name, genotypes = count_alleles(M),
       population = data.frame(id = lh$ID, sex = ifelse(lh$Sex == 1L, "F", "M"),
                               birth = lh$BirthYear, stringsAsFactors = FALSE),
       offspring = off, truth = truth, error_rate = 0.001, snp = TRUE, geno_matrix = M,
       life_history = lh)
}

# ---- tools (each in a fresh process) -----------------------------------

run_tool <- function(tool, d, timeout) {
  fun <- function(tool, d) {
    t0 <- proc.time()[["elapsed"]]
    if (tool %in% c("deredov", "deredov_pl", "deredov_latent")) {
      suppressPackageStartupMessages(library(Deredov))
      cand <- build_candidates(d$population, d$offspring)
      dat <- prepare_data(d$genotypes, cand)
      fit <- suppressWarnings(run_parentage(dat, per_locus = tool == "deredov_pl",
                                            latent = if (tool == "deredov_latent") TRUE))
      pa <- parentage(fit)
      tab <- data.frame(offspring = pa$offspring, dam = pa$dam, sire = pa$sire,
                        p_dam = pa$p_dam, p_sire = pa$p_sire, stringsAsFactors = FALSE)
      note <- paste0(if (!is.null(fit$data$relatives))
                       sprintf("relatives weighed at %.2f", fit$data$relatives),
                     if (!is.null(fit$data$locus_scale))
                       sprintf("; %d loci scaled", sum(fit$data$locus_scale != 1)))
    } else {
      suppressPackageStartupMessages(library(sequoia))
      res <- sequoia::sequoia(GenoM = d$geno_matrix, LifeHistData = d$life_history,
                              Module = tool, Err = max(d$error_rate, 1e-4), quiet = TRUE,
                              Plot = FALSE, StrictGenoCheck = FALSE,
                              DummyPrefix = c("dummyF", "dummyM"))
      p <- if (tool == "ped") res$Pedigree else res$PedigreePar
      tab <- data.frame(offspring = as.character(p$id), dam = as.character(p$dam),
                        sire = as.character(p$sire), p_dam = NA_real_, p_sire = NA_real_,
                        stringsAsFactors = FALSE)
      note <- ""
    }
    list(table = tab, wall = proc.time()[["elapsed"]] - t0, note = note)
  }
  r <- tryCatch(callr::r(fun, list(tool, d), timeout = timeout, libpath = .libPaths()),
                error = function(e) e)
  if (inherits(r, "error")) {
    timed_out <- inherits(r, "callr_timeout_error") || grepl("timeout|timed out", conditionMessage(r))
    msg <- if (timed_out) sprintf("stopped after %.0f s", timeout) else conditionMessage(r)
    return(list(table = NULL, wall = if (timed_out) timeout else NA_real_, note = msg))
  }
  r
}

# ---- scoring ----------------------------------------------------------------

source(file.path("bench", "scoring.R"))

# ---- main ---------------------------------------------------------------------

rows <- list()
for (name in only) {
  d <- if (name %in% c("hsg5", "griffin")) from_sequoia(name) else simulated(name)
  cat(sprintf("%s: %d genotyped, %d offspring (true parents genotyped: %d dams, %d sires)\n",
              name, nrow(d$genotypes), length(d$offspring), sum(d$truth$dam_sampled),
              sum(d$truth$sire_sampled)))
  for (tool in tools) {
    if (tool %in% c("par", "ped") && !d$snp) next
    r <- run_tool(tool, d, if (tool == "ped") ped_cap else 3600)
    sc <- if (is.null(r$table)) c(false95_per100 = "-", found95 = "-", cal_0.5_0.8 = "-",
                                  cal_0.8_0.95 = "-", cal_0.95 = "-")
          else score(r$table, d$truth)
    label <- switch(tool, deredov = "Deredov", deredov_pl = "Deredov, per-locus rates",
                    deredov_latent = "Deredov, latent parents",
                    par = "sequoia par", ped = "sequoia ped")
    row <- c(scenario = name, tool = label, sc, wall_s = sprintf("%.1f", r$wall), note = r$note)
    print(noquote(row))
    rows[[length(rows) + 1]] <- row
  }
}
tab <- as.data.frame(do.call(rbind, rows), stringsAsFactors = FALSE)
print(tab, row.names = FALSE)
if (nzchar(out_file)) {
  md <- c(paste("|", paste(names(tab), collapse = " | "), "|"),
          paste("|", paste(rep("---", ncol(tab)), collapse = " | "), "|"),
          apply(tab, 1, function(r) paste("|", paste(r, collapse = " | "), "|")))
  writeLines(md, out_file)
}
