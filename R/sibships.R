# Unsampled parents as members of the pedigree (the latent-parent model of
# the collapsed analysis, src/collapsed/latent_parents.h): starting
# pedigrees, the offspring pairs that share a parent, sibships and the
# unsampled parents' genotypes.

# Whether a run uses latent parents: by default when no offspring has a
# genotyped candidate (only sibships can then be told); TRUE asks for it.
check_latent <- function(latent, data, model) {
  slots <- data$nusd + data$nuss > 0
  no_candidates <- all(data$ndam == as.integer(data$unsampled[["dam"]])) &&
    all(data$nsire == as.integer(data$unsampled[["sire"]]))
  if (is.null(latent)) latent <- model == "collapsed" && slots && no_candidates
  check_flag(latent, "latent")
  if (!latent) return(FALSE)
  if (model != "collapsed")
    stop_arg("latent parents ('latent = TRUE') are a model of the collapsed analysis; use model = \"collapsed\"")
  if (!slots)
    stop_arg("latent parents need the unsampled slot (prepare_data(unsampled = TRUE))")
  if (merge_native(data)$nmerge > 0)
    stop_arg("latent parents are not available with merged populations ('merge' in prepare_data)")
  TRUE
}

# Starting pedigrees of the latent-parent model, far apart: the most likely
# pairs with every unsampled parent a latent parent of its own offspring
# alone; every unsampled parent one latent parent (per category); a random
# pair with the unsampled parents spread over a few latent parents. An id of
# nind + k is latent parent k.
latent_start <- function(data, kind, dam, sire, reference, us, us_fixed = FALSE) {
  nind <- data$nind
  off <- data$offid + 1L
  n <- data$noff
  if (kind == "random") {
    rnd <- start_pedigree(data, "random", list(dam = dam, sire = sire), reference)
    dam <- rnd$dam
    sire <- rnd$sire
  } else if (kind == "unsampled") {
    if (data$unsampled[["dam"]]) dam[off] <- nind
    if (data$unsampled[["sire"]]) sire[off] <- nind
  }
  # no more latent parents than unsampled ones when their numbers are fixed
  # (estimated numbers are raised to fit the start)
  spread <- function(p, U) {
    u <- which(p[off] >= nind)
    top <- if (us_fixed) max(1L, floor(U + 1e-9)) else n
    p[off[u]] <- switch(kind,
                        likely = nind + (u - 1L) %% top,
                        unsampled = nind,
                        random = nind + sample.int(min(top, max(1L, ceiling(sqrt(n)))), length(u),
                                                   replace = TRUE) - 1L)
    as.integer(p)
  }
  list(dam = spread(dam, if (data$nusd > 0) min(us[seq_len(data$nusd)]) else Inf),
       sire = spread(sire, if (data$nuss > 0) min(us[data$nusd + seq_len(data$nuss)]) else Inf))
}

# Counts of offspring pairs sharing a dam, a sire, both, over the stored
# iterations of one chain: keys i * noff + j (0-based, i < j) and a matrix
# of three columns.
merge_shared <- function(old, key, counts) {
  new <- list(key = as.double(key), n = t(matrix(as.integer(counts), nrow = 3)))
  if (is.null(old) || !length(old$key)) return(new)
  if (!length(new$key)) return(old)
  r <- rowsum(rbind(old$n, new$n), c(old$key, new$key), reorder = TRUE)
  list(key = as.double(rownames(r)), n = unname(r))
}

# With no genotyped candidate of either sex, dams and sires are exchangeable:
# the data cannot tell a maternal from a paternal sibship, and the chains
# swap the roles of whole groups of latent parents. Each stored pedigree is
# counted in one orientation per group (the native sampler's rule), and a
# chain whose counts are the other way round from the first one's is turned
# to match it before they are compared or pooled.
roles_exchangeable <- function(data) {
  all(data$unsampled) && all(data$ndam == 1L) && all(data$nsire == 1L)
}

# The chains' shared-parent probabilities over the union of their pairs:
# list of keys and, per chain, a matrix of three columns.
shared_probs <- function(data, shared, ns) {
  keys <- sort(unique(unlist(lapply(shared, `[[`, "key"))))
  probs <- lapply(seq_along(shared), function(k) {
    m <- matrix(0, length(keys), 3)
    s <- shared[[k]]
    if (length(s$key)) m[match(s$key, keys), ] <- s$n / ns[k]
    m
  })
  if (roles_exchangeable(data) && length(probs) > 1)
    for (k in 2:length(probs)) {
      p <- probs[[k]]
      same <- sum(pmin(p[, 1], probs[[1]][, 1])) + sum(pmin(p[, 2], probs[[1]][, 2]))
      swap <- sum(pmin(p[, 2], probs[[1]][, 1])) + sum(pmin(p[, 1], probs[[1]][, 2]))
      if (swap > same) probs[[k]] <- p[, c(2, 1, 3)]
    }
  list(key = keys, probs = probs)
}

# Per offspring, the largest difference between two chains in the
# probability that it shares its dam (or sire) with another offspring.
sibship_disagreement <- function(data, shared, ns) {
  out <- double(data$noff)
  if (length(shared) < 2 || any(vapply(shared, is.null, TRUE))) return(out)
  sp <- shared_probs(data, shared, ns)
  if (!length(sp$key)) return(out)
  spread <- pmax(do.call(pmax, lapply(sp$probs, `[`, , 1)) - do.call(pmin, lapply(sp$probs, `[`, , 1)),
                 do.call(pmax, lapply(sp$probs, `[`, , 2)) - do.call(pmin, lapply(sp$probs, `[`, , 2)))
  i <- sp$key %/% data$noff + 1
  j <- sp$key %% data$noff + 1
  both <- c(i, j)
  s2 <- c(spread, spread)
  o <- order(s2)
  out[both[o]] <- s2[o]
  out
}

# Pooled shared-parent counts of a fit's chains (turned to one orientation
# where dams and sires are exchangeable).
align_shared <- function(data, shared, ns) {
  if (any(vapply(shared, is.null, TRUE))) shared <- shared[!vapply(shared, is.null, TRUE)]
  if (!length(shared)) return(list(key = double(0), p = matrix(0, 0, 3)))
  sp <- shared_probs(data, shared, ns[seq_along(shared)])
  w <- ns[seq_along(shared)] / sum(ns[seq_along(shared)])
  p <- Reduce(`+`, Map(function(m, wk) m * wk, sp$probs, w))
  list(key = sp$key, p = p)
}

#' Sibships: offspring that share a dam or a sire
#'
#' With latent parents (\code{run_parentage(latent = TRUE)}, the default
#' when no offspring has a genotyped candidate parent), every unsampled
#' parent is one member of the pedigree shared by all the offspring assigned
#' to it, and the run counts how often every pair of offspring shares its
#' dam, its sire, or both (a genotyped candidate or a latent parent).
#'
#' The prior of the latent-parent model: \code{us} is the number of
#' unsampled dams (sires) in the population; an offspring's dam is one of
#' its genotyped candidates or one of the \code{us} unsampled dams, each
#' unsampled dam as likely a priori as one candidate under the covariate
#' model. A covariate whose value for an unsampled parent is given
#' (\code{slot_values} of \code{\link{prepare_data}}) applies that value to
#' every unsampled parent; a covariate whose value is unknown (a distance)
#' leaves the unsampled parents at probability \code{1 / (N + us)} each, and
#' the genotyped candidates share the rest in proportion to their weights,
#' so a sibship is kept together by its shared genotype and a distance
#' cannot pull it apart onto nearby candidates one offspring at a time.
#'
#' When no candidate of either sex was genotyped the data cannot tell a
#' maternal from a paternal sibship; the roles are then reported in one
#' consistent but arbitrary orientation.
#'
#' @param fit a \code{"deredov_fit"} of a run with latent parents.
#' @param min_prob pairs below this probability on all three columns are
#'   left out.
#' @return \code{sibships}: a data frame with one row per offspring pair:
#'   \code{offspring1}, \code{offspring2}, \code{p_same_dam},
#'   \code{p_same_sire}, \code{p_full_sib}.
#' @examples
#' sim <- simulate_parentage(n_offspring = 30, n_dams = 4, n_sires = 4,
#'                           n_unsampled_dams = 4, n_unsampled_sires = 4,
#'                           n_loci = 10, seed = 2)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, latent = TRUE, nitt = 600, burnin = 200, seed = 1)
#' head(sibships(fit))
#' head(sibship_groups(fit))
#' @export
sibships <- function(fit, min_prob = 0.5) {
  check_fit(fit)
  check_prob(min_prob, "min_prob", len = 1)
  sh <- latent_shared(fit)
  keep <- which(apply(sh$p, 1, max) >= min_prob)
  n <- fit$data$noff
  i <- sh$key[keep] %/% n + 1
  j <- sh$key[keep] %% n + 1
  out <- data.frame(offspring1 = fit$data$offspring[i], offspring2 = fit$data$offspring[j],
                    p_same_dam = sh$p[keep, 1], p_same_sire = sh$p[keep, 2],
                    p_full_sib = sh$p[keep, 3], stringsAsFactors = FALSE)
  rownames(out) <- NULL
  out
}

latent_shared <- function(fit) {
  if (is.null(fit$shared))
    stop_arg("sibships need a run with latent parents: run_parentage(data, latent = TRUE)")
  fit$shared
}

#' @rdname sibships
#' @return \code{sibship_groups}: one row per offspring and role
#'   (\code{"dam"}, \code{"sire"}): its consensus \code{group} (offspring
#'   linked by a shared-parent probability of at least 0.5), the group's
#'   \code{size}, its \code{parent} (the most probable parent of the group's
#'   members when that is a genotyped candidate, else \code{NA}: an
#'   unsampled parent), and \code{support}, the mean probability of a shared
#'   parent over the pairs within the group (\code{NA} for an offspring
#'   alone).
#' @export
sibship_groups <- function(fit) {
  check_fit(fit)
  sh <- latent_shared(fit)
  data <- fit$data
  n <- data$noff
  i <- sh$key %/% n + 1
  j <- sh$key %% n + 1
  tab <- fit$parentage
  do.call(rbind, lapply(c(dam = 1L, sire = 2L), function(col) {
    role <- c("dam", "sire")[col]
    link <- sh$p[, col] >= 0.5
    g <- components(n, i[link], j[link])
    # groups numbered by their first member
    g <- match(g, unique(g))
    size <- tabulate(g, max(g))[g]
    parent <- tab[[role]]
    # a group is a genotyped parent's when most members have it
    maj <- tapply(parent, g, function(p) {
      t <- table(p, useNA = "ifany")
      nm <- names(t)[which.max(t)]
      if (is.na(nm) || max(t) * 2 <= length(p)) NA_character_ else nm
    })
    grp_parent <- unname(maj[as.character(g)])
    within <- g[i] == g[j]
    sup <- tapply(sh$p[within, col], g[i][within], sum)
    npairs <- size * (size - 1) / 2
    support <- rep(NA_real_, n)
    has <- size > 1
    s <- sup[as.character(g)]
    s[is.na(s)] <- 0
    support[has] <- (s / npairs)[has]
    label <- ifelse(is.na(grp_parent), sprintf("%s_U%d", role, g), sprintf("%s_%s", role, grp_parent))
    data.frame(offspring = data$offspring, role = role, group = label, size = size,
               parent = grp_parent, support = support, stringsAsFactors = FALSE)
  }))
}

# Connected components of n nodes joined by edges (a, b): a label per node.
components <- function(n, a, b) {
  parent <- seq_len(n)
  find <- function(x) {
    while (parent[x] != x) {
      parent[x] <<- parent[parent[x]]
      x <- parent[x]
    }
    x
  }
  for (k in seq_along(a)) {
    ra <- find(a[k])
    rb <- find(b[k])
    if (ra != rb) parent[max(ra, rb)] <- min(ra, rb)
  }
  vapply(seq_len(n), function(x) as.integer(find(x)), 0L)
}

#' @rdname sibships
#' @return \code{unsampled_parents}: a list of \code{genotypes}, a genotype
#'   table (\code{\link{read_genotypes}} reads it) with one row per
#'   unsampled parent of the consensus sibships (ids such as
#'   \code{"dam_U3"}) and its most probable genotype at every locus;
#'   \code{probability}, the posterior probability of that genotype per
#'   parent and locus; and \code{offspring}, the parent of every offspring
#'   assigned to one. The genotypes are computed given the consensus
#'   sibship, each offspring's other parent being its most probable
#'   genotyped candidate (population allele frequencies where it is
#'   unsampled), at the posterior mean error rates (codominant markers).
#' @export
unsampled_parents <- function(fit) {
  check_fit(fit)
  data <- fit$data
  if (data$mtype != 1L) stop_arg("unsampled_parents() reads codominant markers only")
  groups <- sibship_groups(fit)
  tab <- fit$parentage
  rates <- latent_error_rates(fit)
  loci <- data$genotypes$loci
  rows <- list()
  probs <- list()
  members <- list()
  for (role in c("dam", "sire")) {
    other <- if (role == "dam") "sire" else "dam"
    g <- groups[groups$role == role, , drop = FALSE]
    # offspring whose most probable parent is unsampled, by consensus group
    uns <- tab[[paste0(role, "_status")]] == "unsampled"
    for (lab in unique(g$group[uns & is.na(g$parent)])) {
      who <- which(g$group == lab & uns)
      if (!length(who)) next
      best <- character(length(loci))
      pbest <- numeric(length(loci))
      for (l in seq_along(loci)) {
        K <- data$nall[l]
        G <- genotype_pairs(K)
        A <- locus_freqs(data, l)
        lp <- log(ifelse(G$a == G$b, A[G$a + 1]^2, 2 * A[G$a + 1] * A[G$b + 1]))
        for (i in who) {
          o <- data$offid[i] + 1L
          mate <- tab[[other]][i]
          mi <- if (!is.na(mate) && tab[[paste0(other, "_status")]][i] != "unsampled")
            match(mate, data$ind_ids) else NA
          T <- if (is.na(mi)) A else transmission_r(data, mi, l, rates, G, A)
          w <- sample_lik_r(data, o, l, rates, G)
          # P(offspring samples | allele a from this parent)
          V <- vapply(0:(K - 1), function(a) {
            idx <- pair_index(a, 0:(K - 1), K)
            sum(T * w[idx])
          }, 0)
          f <- 0.5 * (V[G$a + 1] + V[G$b + 1])
          lp <- lp + log(f)
        }
        p <- exp(lp - max(lp))
        p <- p / sum(p)
        k <- which.max(p)
        al <- names(data$genotypes$freqs[[l]])
        best[l] <- paste(al[G$a[k] + 1], al[G$b[k] + 1])
        pbest[l] <- p[k]
      }
      rows[[lab]] <- best
      probs[[lab]] <- pbest
      members[[lab]] <- data.frame(parent = lab, role = role, offspring = data$offspring[who],
                                   stringsAsFactors = FALSE)
    }
  }
  ids <- names(rows)
  gt <- data.frame(id = ids, stringsAsFactors = FALSE)
  for (l in seq_along(loci)) {
    two <- do.call(rbind, lapply(rows, function(r) strsplit(r[l], " ", fixed = TRUE)[[1]]))
    if (is.null(two)) two <- matrix(character(0), 0, 2)
    gt[[paste0(loci[l], ".1")]] <- two[, 1]
    gt[[paste0(loci[l], ".2")]] <- two[, 2]
  }
  pr <- data.frame(id = ids, stringsAsFactors = FALSE)
  for (l in seq_along(loci)) pr[[loci[l]]] <- vapply(probs, `[`, 0, l)
  off <- if (length(members)) do.call(rbind, unname(members))
         else data.frame(parent = character(0), role = character(0), offspring = character(0))
  rownames(gt) <- rownames(pr) <- rownames(off) <- NULL
  list(genotypes = gt, probability = pr, offspring = off)
}

# Genotypes of a locus with K alleles, slots a <= b in order.
genotype_pairs <- function(K) {
  g <- expand.grid(b = 0:(K - 1), a = 0:(K - 1))
  g <- g[g$a <= g$b, c("a", "b")]
  rownames(g) <- NULL
  g
}

# Slot of the genotype (a, b) among genotype_pairs(K) (vectorised in b).
pair_index <- function(a, b, K) {
  lo <- pmin(a, b)
  hi <- pmax(a, b)
  lo * K - lo * (lo - 1) / 2 + (hi - lo) + 1
}

locus_freqs <- function(data, l) {
  off <- c(0, cumsum(data$nall))[l]
  data$A[off + seq_len(data$nall[l])]
}

# Posterior mean error rates of a fit (its fixed rates when not estimated):
# list of E1 and E2, one per category (and locus with per_locus).
latent_error_rates <- function(fit) {
  st <- fit$engine_state$runs[[1]]$state
  get <- function(nm) {
    s <- fit$samples
    if (!is.null(s)) {
      m <- as.matrix(s)
      cols <- grep(paste0("^", nm, "(\\[|$)"), colnames(m))
      if (length(cols)) return(colMeans(m[, cols, drop = FALSE]))
    }
    if (!is.null(st)) st[[nm]] else 0.01
  }
  list(E1 = get("E1"), E2 = get("E2"), per_locus = isTRUE(fit$settings$per_locus),
       ncat = fit$data$ncat)
}

# P(an individual's samples | genotype) at locus l (codominant error model).
sample_lik_r <- function(data, who, l, rates, G) {
  K <- data$nall[l]
  rows <- which(data$id == who - 1L)
  w <- rep(1, nrow(G))
  codes <- matrix(data$Gobs, nrow = data$nsamp, byrow = TRUE)
  for (r in rows) {
    o <- codes[r, 2 * l - 1:0]
    if (o[1] == missing_allele) next
    cat <- data$categories[r] + 1L
    k <- if (rates$per_locus) cat + (l - 1) * rates$ncat else cat
    e1 <- rates$E1[min(k, length(rates$E1))]
    e2 <- rates$E2[min(k, length(rates$E2))]
    tabl <- relation_class_probs(e1, e2, K)
    o <- sort(o)
    cls <- relation_class(o[1], o[2], G$a, G$b)
    w <- w * tabl[cls + 1]
  }
  w
}

# Transmission vector of a genotyped individual from its own samples.
transmission_r <- function(data, who, l, rates, G, A) {
  K <- data$nall[l]
  q <- ifelse(G$a == G$b, A[G$a + 1]^2, 2 * A[G$a + 1] * A[G$b + 1]) *
    sample_lik_r(data, who, l, rates, G)
  t <- numeric(K)
  for (g in seq_len(nrow(G))) {
    t[G$a[g] + 1] <- t[G$a[g] + 1] + q[g] / 2
    t[G$b[g] + 1] <- t[G$b[g] + 1] + q[g] / 2
  }
  t / sum(q)
}

# The sibships as a matrix of offspring ordered by consensus maternal group:
# above the diagonal the probability of a shared dam, below it of a shared
# sire (drawn from the sparse pairs, never as an offspring x offspring
# matrix).
plot_sibships <- function(fit, ...) {
  sh <- latent_shared(fit)
  data <- fit$data
  n <- data$noff
  g <- sibship_groups(fit)
  gd <- g$group[g$role == "dam"]
  gs <- g$group[g$role == "sire"]
  ord <- order(match(gd, unique(gd)), match(gs, unique(gs)))
  rank <- integer(n)
  rank[ord] <- seq_len(n)
  i <- rank[sh$key %/% n + 1]
  j <- rank[sh$key %% n + 1]
  lo <- pmin(i, j)
  hi <- pmax(i, j)
  graphics::plot(NA, xlim = c(0.5, n + 0.5), ylim = c(n + 0.5, 0.5), asp = 1,
                 xlab = "offspring (by maternal, then paternal group)", ylab = "",
                 main = "Sibships: shared dam (upper), shared sire (lower)", ...)
  col <- function(p, hue) grDevices::rgb(hue[1], hue[2], hue[3], alpha = pmin(1, p))
  cex <- max(0.2, min(1.5, 60 / n))
  kd <- sh$p[, 1] > 0.05
  ks <- sh$p[, 2] > 0.05
  graphics::points(hi[kd], lo[kd], pch = 15, cex = cex, col = col(sh$p[kd, 1], c(0.7, 0.1, 0.1)))
  graphics::points(lo[ks], hi[ks], pch = 15, cex = cex, col = col(sh$p[ks, 2], c(0.1, 0.3, 0.7)))
  graphics::abline(a = 0, b = 1, col = "grey70")
  invisible(fit)
}

# dam_group and sire_group in the parentage table: the consensus sibship of
# an offspring whose most probable parent is unsampled (NA otherwise).
add_group_columns <- function(fit) {
  tab <- fit$parentage
  if (is.null(tab)) return(tab)
  g <- sibship_groups(fit)
  for (role in c("dam", "sire")) {
    grp <- g$group[g$role == role]
    tab[[paste0(role, "_group")]] <- ifelse(tab[[paste0(role, "_status")]] == "unsampled", grp,
                                            NA_character_)
  }
  tab
}
