# Independent mismatch count: loci at which the offspring and a typed
# candidate share no allele (a missing first allele skips the locus).
mismatch_oracle <- function(G, offid, cand_list, nind) {
  nloci <- ncol(G) / 2
  lapply(seq_along(offid), function(i) {
    o <- G[offid[i] + 1, ]
    vapply(cand_list[[i]], function(c) {
      if (c >= nind) return(0L)
      g <- G[c + 1, ]
      n <- 0L
      for (l in seq_len(nloci)) {
        ol <- o[2 * l - 1:0]; cl <- g[2 * l - 1:0]
        if (ol[1] == -999 || cl[1] == -999) next
        if (!any(ol %in% cl)) n <- n + 1L
      }
      n
    }, integer(1))
  })
}

call_mismatches <- function(G, offid, dams, sires, nind = nrow(G)) {
  ndam <- lengths(dams); nsire <- lengths(sires)
  dr_mismatches(as.integer(nind), length(offid), as.integer(ndam), as.integer(nsire),
     as.integer(ncol(G) / 2), as.integer(offid), as.integer(unlist(dams)),
     as.integer(unlist(sires)), mmD = integer(sum(ndam)), mmS = integer(sum(nsire)),
     as.integer(t(G)))[c("mmD", "mmS")]
}
