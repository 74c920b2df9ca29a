# Pilot tuning: short runs at the start of the burn-in that adjust the
# proposal scales of E1, E2, beta and us towards acceptance rates of 0.2 to
# 0.5 and carry the chain's state forward.

# Acceptance rate of a stored block: the share of consecutive samples that
# differ.
acceptance <- function(m) {
  if (is.null(m) || nrow(m) < 2) return(NA_real_)
  mean(rowSums(abs(diff(m))) > 0)
}

# Runs the pilot rounds (when tuning is asked for and the burn-in allows)
# and returns the state, genotypes and proposals they leave, the acceptance
# rates of every round and the number of iterations they used.
tune_proposals <- function(data, st, G, prop, settings, legal) {
  est <- settings$est
  ncn <- settings$ncatnloci
  tuning <- NULL
  # the pilot runs are the first part of the burn-in: a multiple of thin, so
  # that the rest of the run stores exactly the iterations it would have
  thin <- settings$thin
  pilot_total <- min(settings$tune_iter, settings$burnin) %/% thin * thin
  rounds <- 3L
  if (settings$tune && pilot_total >= 30L &&
      (est[["E1"]] || est[["E2"]] || est[["beta"]] || est[["us"]])) {
    lens <- rep(pilot_total %/% rounds, rounds)
    lens[rounds] <- pilot_total - sum(lens[-rounds])
    tuning <- list()
    for (r in seq_len(rounds)) {
      pilot <- native_mcmc(data, st, G, est, lens[r], 0L, 1L, ncn, settings$per_locus,
                           settings$priors, prop, FALSE, FALSE, FALSE, settings$pair_weights)
      acc <- c(E1 = acceptance(pilot$E1), E2 = acceptance(pilot$E2),
               beta = acceptance(pilot$beta), us = acceptance(pilot$us))
      tuning[[r]] <- acc
      for (nm in names(acc)) {
        a <- acc[[nm]]
        if (is.na(a)) next
        f <- if (a < 0.1) 0.3 else if (a < 0.2) 0.6 else if (a > 0.6) 3 else if (a > 0.45) 1.6 else 1
        samp <- pilot[[nm]]
        # proposals follow the pilot's posterior spread when it is informative
        sdv <- apply(samp[(nrow(samp) %/% 2 + 1):nrow(samp), , drop = FALSE], 2, stats::sd)
        cur <- sqrt(diag(t(prop[[nm]]) %*% prop[[nm]]))
        new <- if (a >= 0.1 && all(sdv > 0)) 0.5 * (cur * f) + 0.5 * (2.4 / sqrt(length(sdv))) * sdv
               else cur * f
        prop[[nm]] <- diag(new, length(new))
      }
      # carry the pilot's last state forward, with legal genotypes for it
      n <- pilot$nstore
      if (est[["E1"]]) st$E1 <- pilot$E1[n, ]
      if (est[["E2"]]) st$E2 <- pilot$E2[n, ]
      if (est[["beta"]]) st$beta <- pilot$beta[n, ]
      if (est[["us"]]) st$us <- pilot$us[n, ]
      if (est[["pedigree"]]) {
        st$dam <- pilot$dam
        st$sire <- pilot$sire
        G <- legal(st$dam, st$sire)
      }
    }
  } else {
    pilot_total <- 0L
  }
  list(st = st, G = G, prop = prop, tuning = tuning, pilot_total = pilot_total)
}
