# A small population for the candidate screening, and the screening written
# out pair by pair: every rule checked by hand on every (offspring,
# individual) pair, mismatches counted on the allele labels of the table.

screen_fixture <- function(n = 40, n_loci = 130, n_alleles = 2, seed = 11) {
  set.seed(seed)
  ids <- sprintf("i%02d", seq_len(n))
  pop <- data.frame(id = ids,
                    sex = sample(c("F", "M", "H", NA), n, TRUE, c(0.4, 0.4, 0.1, 0.1)),
                    birth = sample(c(1:6, NA), n, TRUE),
                    death = sample(c(2:8, NA, NA, NA), n, TRUE),
                    stringsAsFactors = FALSE)
  labs <- if (n_alleles == 2) c("A", "G") else as.character(100 + 2 * seq_len(n_alleles))
  typed <- ids[-(1:5)]  # the first five have no genotype
  rows <- c(typed, typed[1:4])  # four individuals sampled twice
  geno <- data.frame(id = rows, stringsAsFactors = FALSE)
  for (l in seq_len(n_loci)) {
    a1 <- sample(labs, length(rows), TRUE)
    a2 <- sample(labs, length(rows), TRUE)
    miss <- stats::runif(length(rows)) < 0.1
    a1[miss] <- NA
    a2[miss] <- NA
    geno[[sprintf("L%03d.1", l)]] <- a1
    geno[[sprintf("L%03d.2", l)]] <- a2
  }
  offspring <- sample(ids, 12)
  list(pop = pop, geno = geno, offspring = offspring)
}

# Every (offspring, candidate, role) pair the rules allow, with mismatches.
brute_force_candidates <- function(fx, min_age = 1) {
  pop <- fx$pop
  geno <- fx$geno
  nl <- (ncol(geno) - 1) / 2
  # consensus: the first sample typed at each locus
  first_typed <- function(id, l) {
    r <- which(geno$id == id & !is.na(geno[[2 * l]]))
    if (length(r)) c(geno[[2 * l]][r[1]], geno[[2 * l + 1]][r[1]]) else NULL
  }
  mism <- function(o, c) sum(vapply(seq_len(nl), function(l) {
    a <- first_typed(o, l)
    b <- first_typed(c, l)
    !is.null(a) && !is.null(b) && !any(a %in% b)
  }, TRUE))
  out <- list()
  for (o in fx$offspring) {
    bo <- pop$birth[pop$id == o]
    for (k in seq_len(nrow(pop))) {
      c <- pop$id[k]
      bc <- pop$birth[k]
      dc <- pop$death[k]
      if (c == o) next
      if (!is.na(bc) && !is.na(bo) && bc + min_age > bo) next
      if (!is.na(dc) && !is.na(bo) && dc < bo) next
      if (c %in% fx$offspring && (is.na(bc) || is.na(bo) || bc + min_age > bo || bc >= bo)) next
      # a missing sex: either role
      sx <- if (is.na(pop$sex[k])) "H" else pop$sex[k]
      roles <- c(if (sx %in% c("F", "H")) "dam", if (sx %in% c("M", "H")) "sire")
      for (r in roles) out[[length(out) + 1]] <- data.frame(offspring = o, candidate = c,
                                                            role = r, mismatches = mism(o, c),
                                                            stringsAsFactors = FALSE)
    }
  }
  do.call(rbind, out)
}
