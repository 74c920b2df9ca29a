# Fixtures and independent references for the tests of the R interface.

# A small hand-made data set: 2 dams, 2 sires (one ungenotyped), 3 offspring,
# 2 loci with string and numeric labels, a repeat sample, rows out of order.
rapi_genotypes <- function() {
  data.frame(
    id = c("o1", "d1", "s1", "o2", "d2", "o3", "d1"),
    A.1 = c("x", "x", "y", "z", NA, "x", "x"),
    A.2 = c("y", "z", "y", "x", NA, "z", "z"),
    B.1 = c(101, 103, 101, 105, 103, 103, 103),
    B.2 = c(103, 103, 105, 101, 101, 101, NA),
    stringsAsFactors = FALSE)
}

rapi_population <- function() {
  data.frame(id = c("d1", "d2", "s1", "s2", "o1", "o2", "o3"),
             sex = c("F", "F", "M", "M", "F", "M", "F"),
             birth = c(1, 2, 1, 2, 5, 5, 5), x = c(0, 1, 0, 1, 0, 0.5, 1),
             y = 0, stringsAsFactors = FALSE)
}

rapi_candidates <- function() {
  rbind(data.frame(offspring = rep(c("o1", "o2", "o3"), each = 2),
                   candidate = rep(c("d1", "d2"), 3), role = "dam",
                   dist = c(1, 2, 3, 4, 5, 6)),
        data.frame(offspring = rep(c("o1", "o2", "o3"), each = 2),
                   candidate = rep(c("s1", "s2"), 3), role = "sire",
                   dist = c(7, 8, 9, 10, 11, 12)))
}

# Does an offspring genotype (a1, a2) follow Mendel from parents (d1, d2)
# and (s1, s2)? Unknown parents are NULL.
mendel_ok <- function(o, d = NULL, s = NULL) {
  from <- function(a, p) is.null(p) || a %in% p
  (from(o[1], d) && from(o[2], s)) || (from(o[2], d) && from(o[1], s))
}

# Matrix of observed codominant genotypes per sample back to label columns.
codes_to_labels <- function(g) {
  out <- list()
  for (l in seq_along(g$loci)) {
    for (k in 1:2) {
      v <- g$codes[, 2 * l - 2 + k]
      out[[length(out) + 1]] <- ifelse(v == -999L, NA, as.character(g$alleles[[l]][pmax(v, 0) + 1]))
    }
  }
  as.data.frame(out, stringsAsFactors = FALSE, col.names = seq_along(out))
}

# A simulated study small enough for a full analysis in seconds.
rapi_sim <- function(seed = 11, ...) {
  simulate_parentage(n_offspring = 40, n_dams = 12, n_sires = 12,
                     n_unsampled_dams = 3, n_unsampled_sires = 3, n_loci = 12,
                     n_alleles = 8, E1 = 0.02, E2 = 0.01, seed = seed, ...)
}

# Share of offspring whose most probable dam and sire (NA = unsampled) are
# the true ones.
pair_accuracy <- function(dam, sire, ped) {
  same <- function(a, b) (is.na(a) & is.na(b)) | (!is.na(a) & !is.na(b) & a == b)
  td <- ifelse(ped$dam_sampled, ped$dam, NA)
  ts <- ifelse(ped$sire_sampled, ped$sire, NA)
  mean(same(dam, td) & same(sire, ts))
}
