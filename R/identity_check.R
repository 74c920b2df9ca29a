# Pairs of samples that are identical at nearly every locus are not all
# duplicates: a parent and its offspring share an allele at every locus,
# and a selfed seed repeats its mother's genotype at every locus where she
# is homozygous and at half the others. Each near-identical pair is weighed
# under four relationships (the same individual, parent and offspring,
# selfed offspring of either, unrelated), with a fixed genotyping-error
# rate that replaces a genotype by a random one.

# Genotype probability under Hardy-Weinberg: a, b allele indices (1-based).
hw_prob <- function(a, b, p) if (a == b) p[a]^2 else 2 * p[a] * p[b]

# Probability of offspring genotype (c, d) from parent (a, b) and an
# allele of the population.
po_prob <- function(c, d, a, b, p) {
  g <- c(a, b)
  if (c == d) return(sum(0.5 * (g == c)) * p[c])
  sum(0.5 * ((g == c) * p[d] + (g == d) * p[c]))
}

# Probability of genotype (c, d) from two gametes of the parent (a, b).
selfed_prob <- function(c, d, a, b) {
  kids <- rbind(c(a, a), c(a, b), c(b, a), c(b, b))
  mean((pmin(kids[, 1], kids[, 2]) == min(c, d)) & (pmax(kids[, 1], kids[, 2]) == max(c, d)))
}

# log10 likelihood ratios against unrelated of one pair (genotype codes
# min * K + max, 0-based alleles, NA = untyped) over the loci.
relationship_lods <- function(gx, gy, K, freqs, e) {
  lods <- c(duplicate = 0, "parent-offspring" = 0, "selfed offspring of id1" = 0,
            "selfed offspring of id2" = 0)
  for (l in which(!is.na(gx) & !is.na(gy))) {
    p <- freqs[[l]]
    x <- c(gx[l] %/% K, gx[l] %% K) + 1L
    y <- c(gy[l] %/% K, gy[l] %% K) + 1L
    py <- hw_prob(y[1], y[2], p)
    px <- hw_prob(x[1], x[2], p)
    r <- c(all(x == y), po_prob(y[1], y[2], x[1], x[2], p),
           selfed_prob(y[1], y[2], x[1], x[2]), selfed_prob(x[1], x[2], y[1], y[2]))
    base <- c(py, py, py, px)
    lods <- lods + log10(((1 - e) * r + e * base) / base)
  }
  lods
}

# The duplicate-pair table with the most likely relationship of each pair
# and lod_duplicate, the log10 likelihood ratio of "the same individual"
# against the most likely other relationship (unrelated included).
classify_identical_pairs <- function(dups, G, K, freqs, ids, e = 0.01) {
  if (!nrow(dups)) {
    dups$relationship <- character(0)
    dups$lod_duplicate <- numeric(0)
    return(dups)
  }
  rel <- character(nrow(dups))
  lod <- numeric(nrow(dups))
  for (k in seq_len(nrow(dups))) {
    l <- relationship_lods(G[match(dups$id1[k], ids), ], G[match(dups$id2[k], ids), ], K,
                           freqs, e)
    all <- c(l, unrelated = 0)
    rel[k] <- names(all)[which.max(all)]
    lod[k] <- l[["duplicate"]] - max(all[-1])
  }
  dups$relationship <- ifelse(startsWith(rel, "selfed"),
                              sprintf("selfed offspring of %s", ifelse(endsWith(rel, "id1"),
                                                                       dups$id1, dups$id2)), rel)
  dups$lod_duplicate <- lod
  dups
}
