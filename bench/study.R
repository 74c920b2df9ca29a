# Statistical study of the parentage posteriors: replicated simulations with
# known pedigrees, analysed by the default analysis and by the full joint
# model, each from two extreme starting pedigrees. Not part of CI.
#
#   R_LIBS=$PWD/.lib Rscript bench/study.R [options]          quick look (default)
#   R_LIBS=$PWD/.lib Rscript bench/study.R --size=full --reps=10 --nitt=default
#                                                             the full study
#   R_LIBS=$PWD/.lib Rscript bench/study.R --scenario13 --nitt=default
#                                                             the scenario of the
#                                                             start-dependence issue
# Options:
#   --reps=N         replicate data sets per cell (default 1; --scenario13: 5)
#   --size=S         small (default: 60 dams and 60 sires, 150 offspring, 100
#                    SNPs) or full (120 + 120 adults and 600 offspring with 15
#                    microsatellites; 150 + 150 adults and 700 offspring with
#                    200 SNPs)
#   --cells=a,b      of model-msat, model-snp, replace-msat, replace-snp
#   --analyses=a,b   of default, joint
#   --nitt=N         iterations of every run (default 3000, with --burnin=1000
#                    and --thin=5); "default" leaves nitt, burnin and thin to
#                    run_parentage()
#   --max-mismatch=M,S  screening of microsatellite and SNP candidates
#                    (default 3,6; "none" for none)
#   --seed=S         first seed (default 1)
#
# Cells: the error process (the model's own E1 = 0.02, E2 = 0.01, or random
# replacement of 2% (microsatellites) / 1% (SNPs) of the genotypes by a
# genotype drawn from the allele frequencies) x the markers (15
# microsatellites x 12 alleles or SNPs; Dirichlet(2) frequencies); 25% of
# dams and of sires unsampled; 3% (microsatellites) or 2% (SNPs) missing.
#
# Analyses: "default" is run_parentage() with its defaults, "joint" the full
# joint model (estimate = pedigree, genotypes, freqs, E1, E2, us). Each runs
# twice: from the most likely pairs (the best pair of screen_pairs(), given
# as start$pedigree) and from every parent unsampled (start$pedigree with
# every dam and sire NA). The figures below come from the run started at the
# most likely pairs; agreement compares the two runs.
#
# Figures, pooled over the replicates of a cell:
#   found      share of genotyped true parents (dams and sires) that are the
#              most probable parent
#   wrongtyped genotyped true parents whose most probable parent is another
#              genotyped one
#   false      offspring-roles whose true parent is unsampled but whose most
#              probable parent is a genotyped one: count and share of the
#              unsampled true parents; false95 the same at p >= 0.95
#   calibration of the most probable dam and sire of every offspring (the
#              unsampled slot included) by class of its probability
#              [0.5, 0.8), [0.8, 0.95), [0.95, 1]: count and share right
#   agree      share of offspring whose parent probabilities (every candidate
#              dam and sire and the slots) differ by at most 0.1 between the
#              two starts; maxdiff the largest difference
#   coverage   under the model's own error process, the share of replicates
#              whose 95% interval (summary(fit)$parameters) holds the true E1,
#              E2, us[dam] and us[sire]

suppressPackageStartupMessages(library(Deredov))
args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^--", name, "(=|$)"), args, value = TRUE)
  if (!length(hit)) return(default)
  v <- sub(paste0("^--", name, "=?"), "", hit[length(hit)])
  if (nzchar(v)) v else "TRUE"
}
scenario13 <- opt("scenario13", "FALSE") == "TRUE"
reps <- as.integer(opt("reps", if (scenario13) "5" else "1"))
size <- opt("size", "small")
cells <- strsplit(opt("cells", if (scenario13) "replace-msat"
                      else "model-msat,model-snp,replace-msat,replace-snp"), ",")[[1]]
analyses <- strsplit(opt("analyses", "default,joint"), ",")[[1]]
nitt_opt <- opt("nitt", "3000")
run_settings <- if (nitt_opt == "default") {
  list()
} else {
  list(nitt = as.integer(nitt_opt), burnin = as.integer(opt("burnin", "1000")),
       thin = as.integer(opt("thin", "5")))
}
mm_opt <- opt("max-mismatch", "3,6")
max_mm <- if (mm_opt == "none") {
  list(msat = NULL, snp = NULL)
} else {
  stats::setNames(as.list(as.integer(strsplit(mm_opt, ",")[[1]])), c("msat", "snp"))
}
seed0 <- as.integer(opt("seed", "1"))
stopifnot(reps >= 1, size %in% c("small", "full"),
          all(cells %in% c("model-msat", "model-snp", "replace-msat", "replace-snp")),
          all(analyses %in% c("default", "joint")))
if (scenario13) size <- "full"

JOINT <- c("pedigree", "genotypes", "freqs", "E1", "E2", "us")

simulate_cell <- function(cell, seed) {
  process <- sub("-.*", "", cell)
  marker <- sub(".*-", "", cell)
  msat <- marker == "msat"
  n_adults <- if (size == "small") 60 else if (msat) 120 else 150
  simulate_parentage(
    n_offspring = if (size == "small") 150 else if (msat) 600 else 700,
    n_dams = n_adults, n_sires = n_adults, p_unsampled = 0.25,
    n_loci = if (msat) 15 else if (size == "small") 100 else 200,
    n_alleles = if (msat) 12 else 2, freq_shape = 2,
    error_model = process, E1 = 0.02, E2 = 0.01, replace_rate = if (msat) 0.02 else 0.01,
    missing = if (msat) 0.03 else 0.02, seed = seed)
}

prepare_cell <- function(sim, cell) {
  mm <- max_mm[[sub(".*-", "", cell)]]
  cand <- if (is.null(mm)) build_candidates(sim$population, sim$offspring)
          else build_candidates(sim$population, sim$offspring, genotypes = sim$genotypes,
                                max_mismatch = mm)
  prepare_data(sim$genotypes, cand)
}

# Starting pedigrees: the most likely pair of every offspring, and every
# parent unsampled.
starts <- function(dat) {
  best <- screen_pairs(dat, n_sim = 0)
  list(ml = data.frame(offspring = best$offspring, dam = best$dam, sire = best$sire,
                       stringsAsFactors = FALSE),
       unsampled = data.frame(offspring = dat$offspring, dam = NA_character_,
                              sire = NA_character_, stringsAsFactors = FALSE))
}

run_one <- function(dat, analysis, start, seed) {
  a <- c(list(dat, start = list(pedigree = start), seed = seed), run_settings)
  if (analysis == "joint") a$estimate <- JOINT
  do.call(run_parentage, a)
}

# Per offspring, the largest difference between two fits in the probability
# of any candidate dam or sire (the unsampled slot as NA).
max_prob_diff <- function(f1, f2) {
  key <- function(cp) paste(cp$offspring, cp$role, ifelse(is.na(cp$candidate), "<slot>",
                                                              cp$candidate))
  a <- candidate_probs(f1)
  b <- candidate_probs(f2)
  pb <- b$prob[match(key(a), key(b))]
  d <- abs(a$prob - ifelse(is.na(pb), 0, pb))
  tapply(d, factor(a$offspring, levels = unique(a$offspring)), max)
}

# One row per offspring and role: truth, most probable parent and its
# probability.
assignments <- function(fit, sim) {
  pa <- parentage(fit)
  tr <- sim$pedigree[match(pa$offspring, sim$pedigree$offspring), ]
  rbind(data.frame(role = "dam", truth = ifelse(tr$dam_sampled, tr$dam, NA), got = pa$dam,
                   p = pa$p_dam, stringsAsFactors = FALSE),
        data.frame(role = "sire", truth = ifelse(tr$sire_sampled, tr$sire, NA), got = pa$sire,
                   p = pa$p_sire, stringsAsFactors = FALSE))
}

interval_hits <- function(fit, sim) {
  pt <- summary(fit)$parameters
  truth <- c(E1 = sim$truth$E1[1], E2 = sim$truth$E2[1], "us[dam]" = sim$truth$us[["dam"]],
             "us[sire]" = sim$truth$us[["sire"]])
  vapply(names(truth), function(nm) {
    if (is.null(pt) || !nm %in% rownames(pt) || is.na(truth[[nm]])) return(NA)
    pt[nm, "lower"] <= truth[[nm]] && truth[[nm]] <= pt[nm, "upper"]
  }, NA)
}

summarise <- function(rows) {
  A <- do.call(rbind, lapply(rows, `[[`, "assign"))
  typed <- !is.na(A$truth)
  right <- (is.na(A$truth) & is.na(A$got)) | (!is.na(A$truth) & !is.na(A$got) & A$got == A$truth)
  false <- !typed & !is.na(A$got)
  cls <- cut(A$p, c(0.5, 0.8, 0.95, 1 + 1e-9), right = FALSE,
             labels = c("[0.5,0.8)", "[0.8,0.95)", "[0.95,1]"))
  calib <- vapply(levels(cls), function(l) c(n = sum(cls == l, na.rm = TRUE),
                                              right = mean(right[which(cls == l)])), c(0, 0))
  agree <- unlist(lapply(rows, `[[`, "diff"))
  hits <- do.call(rbind, lapply(rows, `[[`, "hits"))
  list(n_off = length(agree), found = mean(right[typed]), n_typed = sum(typed),
       wrong_typed = sum(typed & !is.na(A$got) & A$got != A$truth),
       n_unsampled = sum(!typed), false = sum(false), false95 = sum(false & A$p >= 0.95),
       calib = calib, agree = mean(agree <= 0.1), maxdiff = max(agree),
       coverage = if (is.null(hits)) NULL else colMeans(hits), time = sum(vapply(rows, `[[`, 0, "time")))
}

print_summary <- function(label, s) {
  cat(sprintf("  %-8s found %.4f of %d genotyped true parents (%d another genotyped one); false %d of %d unsampled true parents (%.2f%%), at p >= 0.95: %d (%.2f%%)\n",
              label, s$found, s$n_typed, s$wrong_typed, s$false, s$n_unsampled,
              100 * s$false / max(s$n_unsampled, 1), s$false95,
              100 * s$false95 / max(s$n_unsampled, 1)))
  cat(sprintf("           calibration: %s\n", paste(sprintf("%s n=%d right %.3f", colnames(s$calib),
      s$calib["n", ], s$calib["right", ]), collapse = "; ")))
  cat(sprintf("           starts agree within 0.1: %.4f of %d offspring (largest difference %.3f); %.0f s\n",
              s$agree, s$n_off, s$maxdiff, s$time))
  if (!is.null(s$coverage) && any(!is.na(s$coverage)))
    cat(sprintf("           95%% interval coverage: %s\n",
                paste(sprintf("%s %.2f", names(s$coverage), s$coverage), collapse = ", ")))
}

# Done-when figures of the start-dependence issue, from the pooled results.
print_targets <- function(label, s) {
  ok_cal <- vapply(seq_len(ncol(s$calib)), function(k) {
    n <- s$calib["n", k]
    if (n < 30) NA else s$calib["right", k] >= c(0.5, 0.8, 0.95)[k]
  }, NA)
  cat(sprintf("  %-8s starts agree on >= 99%% of offspring: %s (%.4f)\n", label,
              if (s$agree >= 0.99) "met" else "NOT met", s$agree))
  cat(sprintf("           false at p >= 0.95 <= 1%% of unsampled true parents: %s (%.2f%%)\n",
              if (s$false95 <= 0.01 * s$n_unsampled) "met" else "NOT met",
              100 * s$false95 / max(s$n_unsampled, 1)))
  cat(sprintf("           >= 99.5%% of genotyped true parents most probable: %s (%.2f%%)\n",
              if (s$found >= 0.995) "met" else "NOT met", 100 * s$found))
  cat(sprintf("           calibration classes (n >= 30) at least their lower bound: %s\n",
              paste(sprintf("%s %s", colnames(s$calib),
                            ifelse(is.na(ok_cal), "not judged (n < 30)",
                                   ifelse(ok_cal, "met", "NOT met"))), collapse = "; ")))
}

t_all <- proc.time()[["elapsed"]]
cat(sprintf("Parentage study: %s, %d replicate(s) per cell, size %s, %s; cells %s; analyses %s\n",
            format(Sys.time(), "%Y-%m-%d %H:%M %Z"), reps, size,
            if (length(run_settings)) sprintf("nitt %d, burnin %d, thin %d", run_settings$nitt,
                                              run_settings$burnin, run_settings$thin)
            else "run_parentage() defaults",
            paste(cells, collapse = ", "), paste(analyses, collapse = ", ")))
cat(sprintf("screening: microsatellites %s, SNPs %s mismatching loci\n",
            if (is.null(max_mm$msat)) "none" else paste("at most", max_mm$msat),
            if (is.null(max_mm$snp)) "none" else paste("at most", max_mm$snp)))
results <- list()
for (cell in cells) {
  rows <- list()
  for (r in seq_len(reps)) {
    seed <- seed0 + r - 1L
    sim <- simulate_cell(cell, seed)
    dat <- prepare_cell(sim, cell)
    st <- starts(dat)
    for (an in analyses) {
      t0 <- proc.time()[["elapsed"]]
      f_ml <- run_one(dat, an, st$ml, seed)
      f_un <- run_one(dat, an, st$unsampled, seed + 1000L)
      rows[[an]][[r]] <- list(assign = assignments(f_ml, sim), diff = max_prob_diff(f_ml, f_un),
                              hits = if (startsWith(cell, "model")) interval_hits(f_ml, sim),
                              time = proc.time()[["elapsed"]] - t0)
      cat(sprintf("  %s replicate %d, %s: %.0f s\n", cell, r, an, rows[[an]][[r]]$time))
    }
    if (scenario13 && r < reps) {
      # pooled figures so far, in case the run is cut short
      cat(sprintf("  pooled over replicates 1-%d:\n", r))
      for (an in analyses) print_summary(an, summarise(rows[[an]]))
    }
  }
  cat(sprintf("\n%s (%d replicate%s, %d offspring each):\n", cell, reps, if (reps > 1) "s" else "",
              length(sim$offspring)))
  for (an in analyses) {
    results[[cell]][[an]] <- summarise(rows[[an]])
    print_summary(an, results[[cell]][[an]])
  }
  if (scenario13) {
    cat("\nTargets (pooled over the replicates):\n")
    for (an in analyses) print_targets(an, results[[cell]][[an]])
  }
  cat("\n")
}
cat(sprintf("total time %.0f s\n", proc.time()[["elapsed"]] - t_all))
