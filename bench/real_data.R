# Real genotypes with a recorded pedigree: Deredov beside sequoia's 'par'
# and 'ped' modules, with every adult genotyped and with every fifth adult
# removed as a field study would miss them.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/real_data.R [options]
#
# Options:
#   --cases=a,b   all (every adult genotyped), drop5 (every fifth adult
#                 removed); default both
#   --tools=a,b   of deredov, par, ped (default all three)
#   --ped-cap=S   seconds after which a sequoia 'ped' run is stopped (default 600)
#   --par-cap=S   the same for sequoia 'par' (default 10800)
#   --max-mismatch=N  Deredov only: prepare_data(max_mismatch = N) instead of
#                 the default screen (the row is then labelled with it)
#   --prune=R2    keep one SNP of each group in linkage disequilibrium:
#                 SNPs are dropped, the least typed first, until no two
#                 left have r^2 above R2 (both tools; default: all SNPs)
#   --out=FILE    also write the table as markdown to FILE
#
# Data. Of the packages searched (CRAN's, and Debian's r-cran-* and
# r-bioc-*; the checks are listed in bench/results/2026-12-13-real-data.md)
# only the Bioconductor package snpStats, packaged by Debian, ships real
# diploid genotypes of offspring and of their parents with a recorded
# pedigree: data set `families`. Its documentation: "These data started
# life as real data derived from an affected sibling pair study of type 1
# diabetes. However, original subject and SNP identifiers have been replaced
# by randomly chosen ones." 3,017 people in 760 families (mostly two parents
# and two affected children), 43 SNPs (median minor allele frequency 0.14),
# and a LINKAGE pedigree (family, member, father, mother, sex). Citation, as
# the package gives it: Clayton D (2022). snpStats: SnpMatrix and
# XSnpMatrix classes and methods. R package version 1.48.0.
# Install it with `apt-get install r-bioc-snpstats` (Debian) or
# `BiocManager::install("snpStats")`; without it the script stops with a
# message and does nothing else.
#
# A hard case: 43 SNPs of low diversity, many of them linked, cannot tell
# a parent among some 700 candidates of each sex, so the figures say above
# all whether the probabilities stay honest when the data say little. The
# default screen keeps 761 million dam-sire pairs, more than Deredov's pair
# tables fit in 24 GB (run_parentage() then stops with an error);
# --max-mismatch=0 keeps 186 million (peak 13.4 GB).
#
# Set-up. The offspring are the individuals with a recorded parent; the
# birth column is the generation within the family (founders 0); every
# genotyped individual of an earlier generation and the right sex is a
# candidate (build_candidates() on sexes and generations), so the
# candidates of an offspring are all the parents of the study, not only
# its family's. Parents recorded but absent from the data, and parents
# removed in drop5, are unsampled. drop5 removes every fifth individual, in
# id order, among those recorded as a parent of someone.
#
# Tools, each in a fresh R process (callr), time from the tables to the
# parentage table:
#   deredov  build_candidates(), prepare_data(), run_parentage() and
#            parentage(), every default
#   par/ped  sequoia(GenoM, LifeHistData, Module = "par" / "ped"), birth
#            year = generation, default error rate
#
# Figures per case and tool, over the offspring: false parents at p >= 0.95
# per 100 offspring (a genotyped individual assigned as dam or sire that is
# not the recorded one; sequoia gives no probability, every assignment
# counts); the share of the genotyped recorded parents assigned at
# p >= 0.95; calibration: the assignments (a genotyped candidate as the most
# probable parent) whose probability falls in 0.5-0.8, 0.8-0.95 and
# >= 0.95, and the share of them that are right; wall time. The recorded
# pedigree is the reference: where it is wrong (4.6% of the trios show
# an opposite-homozygote mismatch, from genotyping errors or a misrecorded
# parent) a right call counts as false.

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[length(hit)]) else default
}
cases <- strsplit(opt("cases", "all,drop5"), ",")[[1]]
tools <- strsplit(opt("tools", "deredov,par,ped"), ",")[[1]]
ped_cap <- as.numeric(opt("ped-cap", "600"))
par_cap <- as.numeric(opt("par-cap", "10800"))
prune <- as.numeric(opt("prune", "1"))
max_mismatch <- opt("max-mismatch", "")
max_mismatch <- if (nzchar(max_mismatch)) as.numeric(max_mismatch)
out_file <- opt("out", "")

if (!requireNamespace("snpStats", quietly = TRUE)) {
  message("bench/real_data.R needs the package snpStats for its data set 'families': ",
          "apt-get install r-bioc-snpstats, or BiocManager::install(\"snpStats\"). Nothing was run.")
  quit(save = "no", status = 0)
}
for (p in c("callr", "sequoia"))
  if (!requireNamespace(p, quietly = TRUE)) stop(sprintf("bench/real_data.R needs the package %s", p))

# ---- data ---------------------------------------------------------------

# The families data as a population table (id, sex, generation, recorded
# dam and sire ids) and SNP counts (0/1/2, NA missing) with ids as row names.
load_families <- function() {
  e <- new.env()
  utils::data("families", package = "snpStats", envir = e)
  p <- e$pedData
  ids <- rownames(p)
  key <- paste(p$familyid, p$member)
  sire <- ids[match(paste(p$familyid, p$father), key)]
  dam <- ids[match(paste(p$familyid, p$mother), key)]
  # a parent recorded by member number but absent from the data keeps a
  # made-up id, so that it counts as an unsampled parent
  sire[is.na(sire) & !is.na(p$father)] <- paste0(p$familyid, "_m", p$father)[is.na(sire) & !is.na(p$father)]
  dam[is.na(dam) & !is.na(p$mother)] <- paste0(p$familyid, "_m", p$mother)[is.na(dam) & !is.na(p$mother)]
  gen <- ifelse(is.na(p$father) & is.na(p$mother), 0, NA)
  while (anyNA(gen)) {
    i <- which(is.na(gen))
    gs <- gen[match(sire[i], ids)]
    gd <- gen[match(dam[i], ids)]
    # an absent parent has no generation: the other parent's, or 0
    gs[is.na(gs) & !sire[i] %in% ids] <- -Inf
    gd[is.na(gd) & !dam[i] %in% ids] <- -Inf
    ready <- !is.na(gs) & !is.na(gd)
    if (!any(ready)) stop("the recorded pedigree has a loop")
    gen[i[ready]] <- pmax(gs[ready], gd[ready], 0) + 1
  }
  G <- methods::as(e$genotypes, "numeric")
  pop <- data.frame(id = ids, sex = ifelse(p$sex == 1, "M", "F"), birth = gen,
                    dam = dam, sire = sire, stringsAsFactors = FALSE)
  list(population = pop, counts = G[ids, , drop = FALSE])
}

# SNPs such that no two have r^2 above `r2` (the squared correlation of
# their counts in the individuals typed at both): the SNPs in the most
# pairs above it go first, the least typed among ties.
prune_ld <- function(M, r2) {
  if (r2 >= 1) return(M)
  R <- suppressWarnings(stats::cor(M, use = "pairwise.complete.obs"))^2
  R[is.na(R)] <- 0
  diag(R) <- 0
  keep <- rep(TRUE, ncol(M))
  typed <- colSums(!is.na(M))
  repeat {
    hits <- colSums(R[keep, keep, drop = FALSE] > r2)
    if (!any(hits > 0)) break
    cand <- which(hits == max(hits))
    drop <- which(keep)[cand[which.min(typed[keep][cand])]]
    keep[drop] <- FALSE
  }
  M[, keep, drop = FALSE]
}

# SNP counts as Deredov's genotype table: an id column and two allele
# columns per SNP (alleles 1 and 2, NA missing).
allele_table <- function(M) {
  g <- data.frame(id = rownames(M), stringsAsFactors = FALSE)
  for (l in seq_len(ncol(M))) {
    g[[paste0(colnames(M)[l], ".1")]] <- ifelse(M[, l] == 2, 2L, 1L)
    g[[paste0(colnames(M)[l], ".2")]] <- ifelse(M[, l] >= 1, 2L, 1L)
  }
  g
}

make_case <- function(fam, case) {
  pop <- fam$population
  parents <- sort(unique(c(pop$dam, pop$sire)))
  parents <- parents[parents %in% pop$id]
  removed <- if (case == "drop5") parents[seq(5, length(parents), by = 5)] else character(0)
  typed <- pop[!pop$id %in% removed, ]
  off <- typed$id[!is.na(typed$dam) | !is.na(typed$sire)]
  tr <- typed[match(off, typed$id), ]
  truth <- data.frame(offspring = off, dam = tr$dam, sire = tr$sire,
                      dam_sampled = !is.na(tr$dam) & tr$dam %in% typed$id,
                      sire_sampled = !is.na(tr$sire) & tr$sire %in% typed$id,
                      stringsAsFactors = FALSE)
  M <- fam$counts[typed$id, , drop = FALSE]
  Mi <- M
  Mi[is.na(Mi)] <- -9
  storage.mode(Mi) <- "integer"
  list(name = case, removed = length(removed), genotypes = allele_table(M),
       population = typed[, c("id", "sex", "birth")], offspring = off, truth = truth,
       geno_matrix = Mi,
       life_history = data.frame(ID = typed$id, Sex = ifelse(typed$sex == "F", 1L, 2L),
                                 BirthYear = as.integer(typed$birth)))
}

# ---- tools (each in a fresh process) -----------------------------------

run_tool <- function(tool, d, timeout, max_mismatch = NULL) {
  fun <- function(tool, d, max_mismatch) {
    t0 <- proc.time()[["elapsed"]]
    if (tool == "deredov") {
      suppressPackageStartupMessages(library(Deredov))
      cand <- build_candidates(d$population, d$offspring)
      dat <- if (is.null(max_mismatch)) prepare_data(d$genotypes, cand)
             else prepare_data(d$genotypes, cand, max_mismatch = max_mismatch)
      fit <- run_parentage(dat)
      pa <- parentage(fit)
      tab <- data.frame(offspring = pa$offspring, dam = pa$dam, sire = pa$sire,
                        p_dam = pa$p_dam, p_sire = pa$p_sire, stringsAsFactors = FALSE)
      note <- sprintf("%d candidate rows; converged: %s%s", nrow(cand),
                      paste(format(fit$converged), collapse = " "),
                      if (is.null(fit$data$relatives)) ""
                      else sprintf("; relatives weighed at %.2f", fit$data$relatives))
    } else {
      suppressPackageStartupMessages(library(sequoia))
      res <- sequoia::sequoia(GenoM = d$geno_matrix, LifeHistData = d$life_history,
                              Module = tool, quiet = TRUE, Plot = FALSE,
                              StrictGenoCheck = FALSE, DummyPrefix = c("dummyF", "dummyM"))
      p <- if (tool == "ped") res$Pedigree else res$PedigreePar
      tab <- data.frame(offspring = as.character(p$id), dam = as.character(p$dam),
                        sire = as.character(p$sire), p_dam = NA_real_, p_sire = NA_real_,
                        stringsAsFactors = FALSE)
      note <- ""
    }
    list(table = tab, wall = proc.time()[["elapsed"]] - t0, note = note)
  }
  r <- tryCatch(callr::r(fun, list(tool, d, max_mismatch), timeout = timeout, libpath = .libPaths()),
                error = function(e) e)
  if (inherits(r, "error")) {
    timed_out <- inherits(r, "callr_timeout_error") || grepl("timeout|timed out", conditionMessage(r))
    msg <- if (timed_out) sprintf("stopped after %.0f s", timeout)
           else gsub("[\r\n|]+", " ", conditionMessage(if (is.null(r$parent)) r else r$parent))
    return(list(table = NULL, wall = if (timed_out) timeout else NA_real_, note = msg))
  }
  r
}

# ---- scoring ----------------------------------------------------------------

source(file.path("bench", "scoring.R"))

# ---- main ---------------------------------------------------------------------

fam <- load_families()
fam$counts <- prune_ld(fam$counts, prune)
rows <- list()
for (case in cases) {
  d <- make_case(fam, case)
  cat(sprintf("families/%s: %d genotyped (%d adults removed), %d offspring, %d SNPs (recorded parents genotyped: %d dams, %d sires)\n",
              case, nrow(d$genotypes), d$removed, length(d$offspring), ncol(d$geno_matrix),
              sum(d$truth$dam_sampled), sum(d$truth$sire_sampled)))
  for (tool in tools) {
    r <- run_tool(tool, d, switch(tool, ped = ped_cap, par = par_cap, 3 * 3600), max_mismatch)
    sc <- if (is.null(r$table)) c(false95_per100 = "-", found95 = "-", cal_0.5_0.8 = "-",
                                  cal_0.8_0.95 = "-", cal_0.95 = "-")
          else score(r$table, d$truth)
    label <- switch(tool, par = "sequoia par", ped = "sequoia ped",
                    deredov = if (is.null(max_mismatch)) "Deredov"
                              else sprintf("Deredov, max_mismatch = %g", max_mismatch))
    row <- c(data = sprintf("families/%s%s", case,
                            if (prune < 1) sprintf(", %d SNPs (r2 <= %g)", ncol(d$geno_matrix), prune) else ""),
             tool = label, sc,
             wall_s = sprintf("%.1f", r$wall), note = r$note)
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
