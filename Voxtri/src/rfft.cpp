#include "rfft.h"

#include <cmath>
#include <cstring>

namespace voxtri {

namespace {

std::vector<int> complexRadices(int n)
{
    std::vector<int> r;
    int m = n;
    for (int p : {4, 2, 3, 5}) {
        while (m % p == 0) {
            r.push_back(p);
            m /= p;
        }
    }
    for (int p = 7; m > 1; p += 2) {
        while (m % p == 0) {
            r.push_back(p);
            m /= p;
        }
    }
    return r;
}

}  // namespace

ComplexFft::ComplexFft(int n) : n_(n), radices_(complexRadices(n)), twiddles_(n)
{
    for (int j = 0; j < n; ++j) {
        const double a = -2.0 * M_PI * j / n;
        twiddles_[j] = cfloat(float(std::cos(a)), float(std::sin(a)));
    }
}

void ComplexFft::forward(const cfloat* in, cfloat* out) const
{
    if (n_ == 1) {
        out[0] = in[0];
        return;
    }
    pass(in, 1, n_, out, 0);
}

// Decimation in time: the p interleaved sub-sequences are transformed into
// consecutive blocks of out, then combined in place with p-point butterflies.
void ComplexFft::pass(const cfloat* in, int stride, int n, cfloat* out, int level) const
{
    const int p = radices_[level];
    const int m = n / p;
    if (m == 1) {
        for (int r = 0; r < p; ++r)
            out[r] = in[r * stride];
    } else {
        for (int r = 0; r < p; ++r)
            pass(in + r * stride, stride * p, m, out + r * m, level + 1);
    }
    const cfloat* tw = twiddles_.data();
    if (p == 2) {
        for (int k = 0; k < m; ++k) {
            const cfloat a = out[k];
            const cfloat b = out[k + m] * tw[k * stride];
            out[k] = a + b;
            out[k + m] = a - b;
        }
    } else if (p == 4) {
        for (int k = 0; k < m; ++k) {
            const cfloat a0 = out[k];
            const cfloat a1 = out[k + m] * tw[k * stride];
            const cfloat a2 = out[k + 2 * m] * tw[2 * k * stride];
            const cfloat a3 = out[k + 3 * m] * tw[3 * k * stride];
            const cfloat s02 = a0 + a2, d02 = a0 - a2;
            const cfloat s13 = a1 + a3, d13 = a1 - a3;
            const cfloat jd13(d13.imag(), -d13.real());  // −i·d13
            out[k] = s02 + s13;
            out[k + m] = d02 + jd13;
            out[k + 2 * m] = s02 - s13;
            out[k + 3 * m] = d02 - jd13;
        }
    } else {
        cfloat t[64];
        cfloat r[64];
        const int step = n_ / p;  // W_p^1 = W_N^(N/p)
        for (int k = 0; k < m; ++k) {
            for (int q = 0; q < p; ++q)
                t[q] = out[k + q * m] * tw[(q * k * stride) % n_];
            for (int q = 0; q < p; ++q) {
                cfloat s = t[0];
                for (int j = 1; j < p; ++j)
                    s += t[j] * tw[((j * q) % p) * step];
                r[q] = s;
            }
            for (int q = 0; q < p; ++q)
                out[k + q * m] = r[q];
        }
    }
}

void rfftFactorize(int n, float* twiddles, int32_t* factors)
{
    static const int tryFirst[4] = {4, 2, 3, 5};
    int nl = n;
    int nf = 0;
    int j = 0;
    int ntry = 0;
    while (nl != 1) {
        ntry = j < 4 ? tryFirst[j] : ntry + 2;
        ++j;
        while (nl % ntry == 0) {
            nl /= ntry;
            factors[nf + 2] = ntry;
            ++nf;
            if (ntry == 2 && nf != 1) {
                for (int i = nf; i > 1; --i)
                    factors[i + 1] = factors[i];
                factors[2] = 2;
            }
        }
    }
    factors[0] = n;
    factors[1] = nf;
    if (n == 1)
        return;
    const float tpi = 6.2831855f;
    const float argh = tpi / float(n);
    int is = 0;
    int l1 = 1;
    for (int k1 = 0; k1 < nf - 1; ++k1) {
        const int ip = factors[k1 + 2];
        const int l2 = l1 * ip;
        const int ido = n / l2;
        int ld = 0;
        for (int jj = 1; jj < ip; ++jj) {
            ld += l1;
            int i = is;
            const float argld = float(ld) * argh;
            float fi = 0.f;
            for (int ii = 2; ii < ido; ii += 2) {
                fi += 1.f;
                const float arg = fi * argld;
                twiddles[i++] = std::cos(arg);
                twiddles[i++] = std::sin(arg);
            }
            is += ido;
        }
        l1 = l2;
    }
}

RfftTable* rfftTableCreate(int n)
{
    if (n < 1)
        return nullptr;
    auto* t = new RfftTable;
    t->n = n;
    t->trig.assign(size_t(3) * n, 0.f);
    t->factors.assign(32, 0);
    if (n != 1)
        rfftFactorize(n, t->trig.data() + n, t->factors.data());
    const bool even = n % 2 == 0;
    const int cn = even ? n / 2 : n;
    t->core = new ComplexFft(cn);
    t->post.resize(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        const double a = -2.0 * M_PI * k / n;
        t->post[k] = cfloat(float(std::cos(a)), float(std::sin(a)));
    }
    t->bufA.resize(cn + 1);
    t->bufB.resize(cn + 1);
    return t;
}

void rfftTableFree(RfftTable* table)
{
    if (!table)
        return;
    delete table->core;
    delete table;
}

void rfftForward(RfftTable* t, const float* in, float* out)
{
    const int n = t->n;
    const float scale = 1.f / float(n);
    if (n == 1) {
        out[0] = in[0] * scale;
        return;
    }
    cfloat* a = t->bufA.data();
    cfloat* z = t->bufB.data();
    if (n % 2 == 0) {
        const int h = n / 2;
        for (int j = 0; j < h; ++j)
            a[j] = cfloat(in[2 * j] * scale, in[2 * j + 1] * scale);
        t->core->forward(a, z);
        // Split the packed transform into the even and odd halves.
        out[0] = z[0].real() + z[0].imag();
        out[n - 1] = z[0].real() - z[0].imag();
        for (int k = 1; k < h; ++k) {
            const cfloat zk = z[k];
            const cfloat zc = std::conj(z[h - k]);
            const cfloat e = (zk + zc) * 0.5f;
            const cfloat o = (zk - zc) * cfloat(0.f, -0.5f);
            const cfloat x = e + t->post[k] * o;
            out[2 * k - 1] = x.real();
            out[2 * k] = x.imag();
        }
    } else {
        for (int j = 0; j < n; ++j)
            a[j] = cfloat(in[j] * scale, 0.f);
        t->core->forward(a, z);
        out[0] = z[0].real();
        for (int k = 1; 2 * k < n; ++k) {
            out[2 * k - 1] = z[k].real();
            out[2 * k] = z[k].imag();
        }
    }
}

void rfftBackward(RfftTable* t, const float* in, float* out)
{
    const int n = t->n;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    cfloat* a = t->bufA.data();
    cfloat* z = t->bufB.data();
    if (n % 2 == 0) {
        const int h = n / 2;
        auto bin = [&](int k) -> cfloat {
            if (k == 0)
                return cfloat(in[0], 0.f);
            if (k == h)
                return cfloat(in[n - 1], 0.f);
            return cfloat(in[2 * k - 1], in[2 * k]);
        };
        // Inverse via the forward transform of the conjugate.
        for (int k = 0; k < h; ++k) {
            const cfloat xk = bin(k);
            const cfloat xc = std::conj(bin(h - k));
            const cfloat e = xk + xc;
            const cfloat o = (xk - xc) * std::conj(t->post[k]);
            a[k] = std::conj(e + cfloat(0.f, 1.f) * o);
        }
        t->core->forward(a, z);
        for (int j = 0; j < h; ++j) {
            out[2 * j] = z[j].real();
            out[2 * j + 1] = -z[j].imag();
        }
    } else {
        a[0] = cfloat(in[0], 0.f);
        for (int k = 1; 2 * k < n; ++k) {
            a[k] = cfloat(in[2 * k - 1], -in[2 * k]);
            a[n - k] = cfloat(in[2 * k - 1], in[2 * k]);
        }
        t->core->forward(a, z);
        for (int j = 0; j < n; ++j)
            out[j] = z[j].real();
    }
}

void complexTransform960(const cfloat* in, cfloat* out)
{
    static const ComplexFft fft(960);
    fft.forward(in, out);
    const float scale = 1.f / 960.f;
    for (int k = 0; k < 960; ++k)
        out[k] *= scale;
}

}  // namespace voxtri
