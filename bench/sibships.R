# Sibships with latent parents (run_parentage(latent = TRUE)), beside
# sequoia's pedigree module with dummy parents, in the same run.
#
#   R_LIBS=$PWD/.lib Rscript bench/sibships.R [--seed=S] [--sequoia-limit=SEC]
#       [--nitt=N] [--scale=F] [--only=hatchery,population] [--out=FILE]
#
# Scenarios (simulated here; genotyping errors replace a genotype by one
# drawn from the allele frequencies, an error process the model does not
# assume):
#   hatchery    a factorial cross: 30 dams each crossed with 2-3 of 30 sires,
#               600 offspring, 200 SNPs (frequencies Beta(2, 2)), 1% errors,
#               2% missing; no parent genotyped. Deredov runs on the
#               offspring alone (latent parents, the default without
#               candidates); sequoia runs Module = "ped" on the same
#               genotypes with no life history beyond the offspring's
#               common birth year, under a wall-time limit
#               (--sequoia-limit, default 1200 s: its run is cut there and
#               reported as such).
#               --scale=F multiplies the numbers of dams, sires and
#               offspring (0.4: 12 x 12 parents, 240 offspring), for quick runs.
#               Scores: precision and recall of same-dam and same-sire
#               pairs. Without any genotyped parent neither tool can tell a
#               maternal from a paternal sibship; each tool's two groupings
#               are matched to the true dams and sires in the orientation
#               that fits best.
#   population  120 offspring, 12 microsatellites (10 alleles), 26 genotyped
#               dams and 12 unsampled dams (one with 17 offspring), 30
#               genotyped sires and 8 unsampled; coordinates, and the
#               candidate's distance to the offspring as a covariate; the
#               mothers of 20 offspring recorded as known. Deredov with and
#               without the distance covariate, latent parents on and off.
#               Scores: share of dams and sires right (the true parent when
#               genotyped, unsampled when not), the share right among
#               assignments at p >= 0.95, and whether the 95% interval of
#               the number of unsampled dams covers the truth (12).

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[length(hit)]) else default
}
seed <- as.integer(opt("seed", "1"))
seq_limit <- as.numeric(opt("sequoia-limit", "1200"))
# Deredov's run length with latent parents: its default stops on the
# convergence criteria (up to 50,000 iterations); --nitt fixes it (half of it
# burn-in) for a bounded run
nitt_h <- opt("nitt", "")
scale <- as.numeric(opt("scale", "1"))
only <- strsplit(opt("only", "hatchery,population"), ",")[[1]]
out_file <- opt("out", "")
suppressPackageStartupMessages(library(Deredov))

lines <- character(0)
say <- function(...) {
  s <- sprintf(...)
  cat(s, "\n", sep = "")
  lines <<- c(lines, s)
}

# ---- genotypes ---------------------------------------------------------------

# Mendelian offspring of parent genotype matrices (allele codes, 2 columns
# per locus).
gametes <- function(G) {
  L <- ncol(G) / 2
  pick <- matrix(sample(0:1, nrow(G) * L, TRUE), nrow(G))
  idx <- cbind(rep(seq_len(nrow(G)), L), 2 * rep(seq_len(L), each = nrow(G)) - 1 + as.vector(pick))
  matrix(G[idx], nrow(G))
}

founders <- function(n, freqs) {
  L <- length(freqs)
  G <- matrix(0L, n, 2 * L)
  for (l in seq_len(L)) {
    K <- length(freqs[[l]])
    G[, 2 * l - 1] <- sample.int(K, n, TRUE, freqs[[l]])
    G[, 2 * l] <- sample.int(K, n, TRUE, freqs[[l]])
  }
  G
}

# Errors: a genotype replaced by one drawn from the frequencies; missing.
observe <- function(G, freqs, err, miss) {
  L <- length(freqs)
  for (l in seq_len(L)) {
    e <- which(stats::runif(nrow(G)) < err)
    K <- length(freqs[[l]])
    G[e, 2 * l - 1] <- sample.int(K, length(e), TRUE, freqs[[l]])
    G[e, 2 * l] <- sample.int(K, length(e), TRUE, freqs[[l]])
    m <- which(stats::runif(nrow(G)) < miss)
    G[m, 2 * l - 1:0] <- NA
  }
  G
}

geno_table <- function(ids, G, labels) {
  df <- data.frame(id = ids, stringsAsFactors = FALSE)
  for (l in seq_len(ncol(G) / 2)) {
    df[[sprintf("L%03d.1", l)]] <- labels[[l]][G[, 2 * l - 1]]
    df[[sprintf("L%03d.2", l)]] <- labels[[l]][G[, 2 * l]]
  }
  df
}

# ---- pair scores ----------------------------------------------------------------

# Precision and recall of pairs called the same (group labels per offspring,
# NA = alone) against the truth.
pair_scores <- function(called, truth) {
  n <- length(truth)
  same_t <- outer(truth, truth, "==")
  same_c <- outer(called, called, "==")
  same_c[is.na(same_c)] <- FALSE
  up <- upper.tri(same_t)
  tp <- sum(same_t[up] & same_c[up])
  c(precision = tp / max(1, sum(same_c[up])), recall = tp / max(1, sum(same_t[up])))
}

# Both groupings against both true partitions: the orientation that fits best.
oriented <- function(g1, g2, dam, sire) {
  a <- rbind(pair_scores(g1, dam), pair_scores(g2, sire))
  b <- rbind(pair_scores(g2, dam), pair_scores(g1, sire))
  if (sum(b) > sum(a)) list(scores = b, swapped = TRUE) else list(scores = a, swapped = FALSE)
}

# ---- hatchery ---------------------------------------------------------------------

hatchery <- function() {
  set.seed(seed)
  nd <- round(30 * scale)
  ns <- round(30 * scale)
  noff <- round(600 * scale)
  L <- 200
  freqs <- lapply(seq_len(L), function(l) {
    p <- stats::rbeta(1, 2, 2)
    c(p, 1 - p)
  })
  D <- founders(nd, freqs)
  S <- founders(ns, freqs)
  # every dam crossed with 2-3 sires, every sire used
  crosses <- do.call(rbind, lapply(seq_len(nd), function(d) {
    k <- sample(2:3, 1)
    data.frame(dam = d, sire = ((d - 1 + c(0, sample(1:(ns - 1), k - 1))) %% ns) + 1)
  }))
  fam <- sample(nrow(crosses), noff, TRUE)
  dam <- crosses$dam[fam]
  sire <- crosses$sire[fam]
  G <- matrix(0L, noff, 2 * L)
  gd <- gametes(D[dam, , drop = FALSE])
  gs <- gametes(S[sire, , drop = FALSE])
  G[, seq(1, 2 * L, 2)] <- gd
  G[, seq(2, 2 * L, 2)] <- gs
  Gobs <- observe(G, freqs, 0.01, 0.02)
  ids <- sprintf("O%04d", seq_len(noff))
  labels <- rep(list(c("A", "B")), L)
  geno <- geno_table(ids, Gobs, labels)
  say("## Hatchery cross: %d offspring x %d SNPs, %d dams x 2-3 of %d sires (%d crosses), no parent genotyped",
      noff, L, nd, ns, nrow(crosses))
  say("")
  say("| tool | same-dam precision | same-dam recall | same-sire precision | same-sire recall | time (s) |")
  say("|---|---|---|---|---|---|")

  # Deredov
  t0 <- proc.time()[["elapsed"]]
  dat <- prepare_data(geno, NULL, offspring = ids)
  fit <- suppressWarnings(if (nzchar(nitt_h))
    run_parentage(dat, seed = seed, nitt = as.integer(nitt_h), burnin = as.integer(nitt_h) %/% 2)
    else run_parentage(dat, seed = seed))
  g <- sibship_groups(fit)
  t_der <- proc.time()[["elapsed"]] - t0
  gd_ <- g$group[g$role == "dam"]
  gs_ <- g$group[g$role == "sire"]
  o <- oriented(gd_, gs_, dam, sire)
  say("| Deredov (latent parents%s) | %.3f | %.3f | %.3f | %.3f | %.0f |",
      if (nzchar(nitt_h)) sprintf(", nitt = %s", nitt_h) else ", defaults",
      o$scores[1, 1], o$scores[1, 2], o$scores[2, 1], o$scores[2, 2], t_der)
  sb <- sibships(fit, min_prob = 0.95)
  key <- function(a, b) paste(pmin(a, b), pmax(a, b))
  tr_same_dam <- function(a, b) dam[match(a, ids)] == dam[match(b, ids)]
  tr_same_sire <- function(a, b) sire[match(a, ids)] == sire[match(b, ids)]
  hd <- if (o$swapped) sb$p_same_sire >= 0.95 else sb$p_same_dam >= 0.95
  hs <- if (o$swapped) sb$p_same_dam >= 0.95 else sb$p_same_sire >= 0.95
  cal_d <- mean(tr_same_dam(sb$offspring1[hd], sb$offspring2[hd]))
  cal_s <- mean(tr_same_sire(sb$offspring1[hs], sb$offspring2[hs]))
  extra <- sprintf("Deredov: %d iterations, converged %s; pairs at p >= 0.95 truly sharing: dam %.4f (%d pairs), sire %.4f (%d pairs); posterior median us: %s",
                   fit$settings$nitt, fit$converged, cal_d, sum(hd), cal_s, sum(hs),
                   paste(round(apply(as.matrix(fit$samples)[, grep("^us", coda::varnames(fit$samples)), drop = FALSE], 2, stats::median), 1), collapse = ", "))

  # sequoia 'ped' in a child process under a time limit
  if (requireNamespace("sequoia", quietly = TRUE)) {
    M <- matrix(-9L, noff, L, dimnames = list(ids, sprintf("L%03d", seq_len(L))))
    for (l in seq_len(L)) {
      a <- Gobs[, 2 * l - 1]
      b <- Gobs[, 2 * l]
      M[, l] <- ifelse(is.na(a) | is.na(b), -9L, (a == 2) + (b == 2))
    }
    inp <- tempfile(fileext = ".rds")
    res <- tempfile(fileext = ".rds")
    saveRDS(list(M = M, lh = data.frame(ID = ids, Sex = 3L, BirthYear = 2020L)), inp)
    child <- tempfile(fileext = ".R")
    writeLines(c(
      "a <- commandArgs(TRUE); x <- readRDS(a[1])",
      "suppressPackageStartupMessages(library(sequoia))",
      "t0 <- proc.time()[['elapsed']]",
      "s <- sequoia::sequoia(GenoM = x$M, LifeHistData = x$lh, Module = 'ped', Err = 0.01,",
      "                      quiet = TRUE, Plot = FALSE)",
      "saveRDS(list(ped = s$Pedigree, time = proc.time()[['elapsed']] - t0), a[2])"), child)
    t0 <- proc.time()[["elapsed"]]
    status <- system2("timeout", c(as.character(seq_limit), file.path(R.home("bin"), "Rscript"),
                                   child, inp, res), stdout = FALSE, stderr = FALSE)
    t_seq <- proc.time()[["elapsed"]] - t0
    if (file.exists(res)) {
      r <- readRDS(res)
      ped <- r$ped[match(ids, r$ped$id), ]
      sd_ <- ifelse(is.na(ped$dam), NA, ped$dam)
      ss_ <- ifelse(is.na(ped$sire), NA, ped$sire)
      os <- oriented(sd_, ss_, dam, sire)
      say("| sequoia 'ped' (dummy parents, Err 0.01) | %.3f | %.3f | %.3f | %.3f | %.0f |",
          os$scores[1, 1], os$scores[1, 2], os$scores[2, 1], os$scores[2, 2], t_seq)
    } else {
      say("| sequoia 'ped' | - | - | - | - | stopped at the %.0f s limit (exit %s) |", seq_limit,
          status)
    }
  } else {
    say("| sequoia | not installed | | | | |")
  }
  say("")
  say("%s", extra)
  say("")
}

# ---- population ---------------------------------------------------------------------

population <- function() {
  set.seed(seed + 100)
  L <- 12
  K <- 10
  freqs <- lapply(seq_len(L), function(l) {
    p <- stats::rgamma(K, 2)
    p / sum(p)
  })
  n_gd <- 26
  n_ud <- 12
  n_gs <- 30
  n_us <- 8
  nd <- n_gd + n_ud
  ns <- n_gs + n_us
  D <- founders(nd, freqs)
  S <- founders(ns, freqs)
  xy_d <- matrix(stats::runif(2 * nd, 0, 10), nd)
  xy_s <- matrix(stats::runif(2 * ns, 0, 10), ns)
  noff <- 120
  # one unsampled dam with 17 offspring, the rest by proximity
  big <- n_gd + 1
  dam <- c(rep(big, 17), sample(setdiff(seq_len(nd), big), noff - 17, TRUE))
  xy_o <- xy_d[dam, ] + matrix(stats::rnorm(2 * noff, 0, 0.7), noff)
  # sires: the nearer the likelier
  sire <- vapply(seq_len(noff), function(i) {
    dd <- sqrt(colSums((t(xy_s) - xy_o[i, ])^2))
    sample.int(ns, 1, prob = exp(-dd / 1.5))
  }, 0L)
  G <- matrix(0L, noff, 2 * L)
  G[, seq(1, 2 * L, 2)] <- gametes(D[dam, , drop = FALSE])
  G[, seq(2, 2 * L, 2)] <- gametes(S[sire, , drop = FALSE])
  labels <- lapply(seq_len(L), function(l) as.character(100 + 2 * seq_len(K)))
  ids_d <- sprintf("F%03d", seq_len(nd))
  ids_s <- sprintf("M%03d", seq_len(ns))
  ids_o <- sprintf("O%03d", seq_len(noff))
  geno <- rbind(geno_table(ids_d[seq_len(n_gd)], observe(D[seq_len(n_gd), ], freqs, 0.01, 0.02), labels),
                geno_table(ids_s[seq_len(n_gs)], observe(S[seq_len(n_gs), ], freqs, 0.01, 0.02), labels),
                geno_table(ids_o, observe(G, freqs, 0.01, 0.02), labels))
  cand <- rbind(
    data.frame(offspring = rep(ids_o, each = n_gd), candidate = rep(ids_d[seq_len(n_gd)], noff),
               role = "dam", stringsAsFactors = FALSE),
    data.frame(offspring = rep(ids_o, each = n_gs), candidate = rep(ids_s[seq_len(n_gs)], noff),
               role = "sire", stringsAsFactors = FALSE))
  oi <- match(cand$offspring, ids_o)
  ci <- ifelse(cand$role == "dam", match(cand$candidate, ids_d), match(cand$candidate, ids_s))
  cxy <- ifelse(cand$role == "dam", 1, 0)
  px <- ifelse(cand$role == "dam", xy_d[cbind(ci, 1)], xy_s[cbind(ci, 1)])
  py <- ifelse(cand$role == "dam", xy_d[cbind(ci, 2)], xy_s[cbind(ci, 2)])
  cand$distance <- sqrt((px - xy_o[oi, 1])^2 + (py - xy_o[oi, 2])^2)
  # known mothers of 20 offspring with a genotyped dam: only that candidate
  known <- sample(which(dam <= n_gd), 20)
  drop <- cand$role == "dam" & cand$offspring %in% ids_o[known] &
    cand$candidate != ids_d[dam[match(cand$offspring, ids_o)]]
  cand <- cand[!drop, ]
  truth_d <- ifelse(dam <= n_gd, ids_d[dam], NA)
  truth_s <- ifelse(sire <= n_gs, ids_s[sire], NA)
  say("## Population: %d offspring x %d microsatellites; %d genotyped + %d unsampled dams (one with 17 offspring), %d + %d sires; distance covariate; 20 known mothers",
      noff, L, n_gd, n_ud, n_gs, n_us)
  say("")
  say("| model | dams right | sires right | right at p >= 0.95 (dams) | right at p >= 0.95 (sires) | us[dam] 95%% interval (truth %d) | same-dam pairs p >= 0.95 right | time (s) |", n_ud)
  say("|---|---|---|---|---|---|---|---|")
  for (cfg in list(list(cov = TRUE, latent = TRUE), list(cov = FALSE, latent = TRUE),
                   list(cov = TRUE, latent = FALSE), list(cov = FALSE, latent = FALSE))) {
    t0 <- proc.time()[["elapsed"]]
    dat <- suppressWarnings(prepare_data(geno, cand, covariates = if (cfg$cov) "distance"))
    fit <- suppressWarnings(if (nzchar(nitt_h) && cfg$latent)
      run_parentage(dat, latent = TRUE, seed = seed, nitt = as.integer(nitt_h),
                    burnin = as.integer(nitt_h) %/% 2)
      else run_parentage(dat, latent = cfg$latent, seed = seed))
    pa <- parentage(fit, screen = FALSE)
    el <- proc.time()[["elapsed"]] - t0
    pa <- pa[match(ids_o, pa$offspring), ]
    right_d <- ifelse(is.na(truth_d), is.na(pa$dam), !is.na(pa$dam) & pa$dam == truth_d)
    right_s <- ifelse(is.na(truth_s), is.na(pa$sire), !is.na(pa$sire) & pa$sire == truth_s)
    usd <- as.matrix(fit$samples)[, "us[dam]"]
    ci <- stats::quantile(usd, c(0.025, 0.975))
    pair_cal <- "-"
    if (cfg$latent) {
      sb <- sibships(fit, 0.95)
      sb <- sb[sb$p_same_dam >= 0.95, ]
      same <- dam[match(sb$offspring1, ids_o)] == dam[match(sb$offspring2, ids_o)]
      pair_cal <- sprintf("%.3f (%d)", mean(same), nrow(sb))
    }
    say("| %s, %s | %.3f | %.3f | %.3f (%d) | %.3f (%d) | %.1f-%.1f | %s | %.0f |",
        if (cfg$latent) "latent parents" else "independent strangers",
        if (cfg$cov) "distance covariate" else "no covariate",
        mean(right_d), mean(right_s),
        mean(right_d[pa$p_dam >= 0.95]), sum(pa$p_dam >= 0.95),
        mean(right_s[pa$p_sire >= 0.95]), sum(pa$p_sire >= 0.95),
        ci[1], ci[2], pair_cal, el)
  }
  say("")
}

say("# Sibships benchmark (%s)", format(Sys.Date()))
say("")
say("Command: `R_LIBS=$PWD/.lib Rscript bench/sibships.R %s`", paste(args, collapse = " "))
say("")
if ("hatchery" %in% only) hatchery()
if ("population" %in% only) population()
if (nzchar(out_file)) writeLines(lines, out_file)
