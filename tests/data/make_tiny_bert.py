#!/usr/bin/python3
"""Makes a small BERT encoder with random weights as an ONNX graph, and
computes its sentence vectors independently with numpy.

Run with Debian's /usr/bin/python3 (python3-onnx, python3-numpy).

  make_tiny_bert.py model --out DIR [--form ours|export] [--fixed]
                    [--hidden H --layers L --heads N --intermediate I --vocab-size V --seed S]
      writes DIR/model.onnx, DIR/vocab.txt and DIR/weights.npz.
      ours:   int32 inputs input_ids, attention_mask; output embedding [1, H],
              the mean of the last hidden states over the mask.
      export: int64 inputs input_ids, attention_mask, token_type_ids; output
              last_hidden_state [batch, tokens, H].
      --fixed gives the inputs a fixed length of 128 instead of a dynamic one.

  make_tiny_bert.py reference --weights DIR/weights.npz --ids IDS.json --out OUT.json
      IDS.json is a list of token id lists (real tokens only, no padding);
      OUT.json gets one unit-length vector per list: the masked mean of the
      last hidden states, computed in float64.
"""
import argparse
import json
import math
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
WORDS = ("the a an of and to in on at with from by for is are was were it this that over under "
         "sunset sunrise beach sea ocean bay wave waves drone shot shots mountain mountains snow ski "
         "city street night day light dark car cars road forest tree trees river lake boat sky cloud "
         "clouds dog cat people walk walking run running slow fast aerial view close up wide old new "
         "red blue green golden hour rain storm wind summer winter spring autumn play ##ing ##s ##ed "
         "##er ##ly cafe naive highlights start end interview b roll").split()
PUNCTUATION = list(".,;:!?'\"()-/&$%#@*+=<>[]{}")
MASK_BIAS = -10000.0
LN_EPSILON = 1e-12


def vocabulary(size):
    tokens = SPECIALS + PUNCTUATION + [w for w in dict.fromkeys(WORDS)]
    letters = "abcdefghijklmnopqrstuvwxyz0123456789"
    tokens += list(letters) + ["##" + c for c in letters]
    tokens = list(dict.fromkeys(tokens))
    i = 0
    while len(tokens) < size:
        tokens.append("tok%d" % i)
        i += 1
    return tokens


def make_weights(args, vocab_size):
    rng = np.random.default_rng(args.seed)
    h, inter = args.hidden, args.intermediate

    def w(*shape, scale=0.3):
        return (rng.standard_normal(shape) * scale).astype(np.float32)

    weights = {
        "word": w(vocab_size, h, scale=1.0), "position": w(128, h, scale=1.0), "type": w(2, h, scale=1.0),
        "emb_gamma": (1 + w(h, scale=0.1)), "emb_beta": w(h, scale=0.1),
    }
    for layer in range(args.layers):
        p = "l%d_" % layer
        for name in ("q", "k", "v", "o"):
            weights[p + name + "_w"] = w(h, h, scale=1.0 / math.sqrt(h))
            weights[p + name + "_b"] = w(h, scale=0.1)
        weights[p + "ln1_gamma"] = 1 + w(h, scale=0.1)
        weights[p + "ln1_beta"] = w(h, scale=0.1)
        weights[p + "ff1_w"] = w(h, inter, scale=1.0 / math.sqrt(h))
        weights[p + "ff1_b"] = w(inter, scale=0.1)
        weights[p + "ff2_w"] = w(inter, h, scale=1.0 / math.sqrt(inter))
        weights[p + "ff2_b"] = w(h, scale=0.1)
        weights[p + "ln2_gamma"] = 1 + w(h, scale=0.1)
        weights[p + "ln2_beta"] = w(h, scale=0.1)
    return weights


class Graph:
    def __init__(self):
        self.nodes, self.inits, self.count = [], [], 0

    def name(self, hint):
        self.count += 1
        return "%s_%d" % (hint, self.count)

    def init(self, name, array):
        self.inits.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def op(self, op_type, inputs, hint=None, **attrs):
        out = self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out


def build_graph(args, weights):
    h, heads = args.hidden, args.heads
    head_dim = h // heads
    ours = args.form == "ours"
    int_type = TensorProto.INT32 if ours else TensorProto.INT64
    length = 128 if args.fixed else "tokens"
    batch = 1 if ours else "batch"
    g = Graph()
    for k, v in weights.items():
        g.init(k, v)

    ids, mask = "input_ids", "attention_mask"
    inputs = [helper.make_tensor_value_info(ids, int_type, [batch, length]),
              helper.make_tensor_value_info(mask, int_type, [batch, length])]
    if not ours:
        inputs.append(helper.make_tensor_value_info("token_type_ids", int_type, [batch, length]))

    words = g.op("Gather", ["word", ids], axis=0)
    shape = g.op("Shape", [ids])
    count = g.op("Gather", [shape, g.init("one_index", np.array(1, dtype=np.int64))], axis=0)
    positions = g.op("Range", [g.init("zero", np.array(0, dtype=np.int64)), count,
                               g.init("step", np.array(1, dtype=np.int64))])
    pos = g.op("Gather", ["position", positions], axis=0)
    if ours:
        types = g.init("type0", weights["type"][0])
    else:
        types = g.op("Gather", ["type", "token_type_ids"], axis=0)
    x = g.op("Add", [g.op("Add", [words, pos]), types])
    x = g.op("LayerNormalization", [x, "emb_gamma", "emb_beta"], axis=-1, epsilon=LN_EPSILON)

    maskf = g.op("Cast", [mask], to=TensorProto.FLOAT)
    bias = g.op("Mul", [g.op("Sub", [g.init("one", np.array(1.0, dtype=np.float32)), maskf]),
                        g.init("mask_bias", np.array(MASK_BIAS, dtype=np.float32))])
    bias = g.op("Unsqueeze", [bias, g.init("axes12", np.array([1, 2], dtype=np.int64))])
    split_shape = g.init("split_shape", np.array([0, 0, heads, head_dim], dtype=np.int64))
    merge_shape = g.init("merge_shape", np.array([0, 0, h], dtype=np.int64))
    scale = g.init("scale", np.array(1.0 / math.sqrt(head_dim), dtype=np.float32))

    for layer in range(args.layers):
        p = "l%d_" % layer

        def dense(inp, name):
            return g.op("Add", [g.op("MatMul", [inp, p + name + "_w"]), p + name + "_b"])

        q = g.op("Transpose", [g.op("Reshape", [dense(x, "q"), split_shape])], perm=[0, 2, 1, 3])
        k = g.op("Transpose", [g.op("Reshape", [dense(x, "k"), split_shape])], perm=[0, 2, 3, 1])
        v = g.op("Transpose", [g.op("Reshape", [dense(x, "v"), split_shape])], perm=[0, 2, 1, 3])
        scores = g.op("Add", [g.op("Mul", [g.op("MatMul", [q, k]), scale]), bias])
        probs = g.op("Softmax", [scores], axis=-1)
        ctx = g.op("Transpose", [g.op("MatMul", [probs, v])], perm=[0, 2, 1, 3])
        ctx = g.op("Reshape", [ctx, merge_shape])
        x = g.op("LayerNormalization", [g.op("Add", [x, dense(ctx, "o")]), p + "ln1_gamma", p + "ln1_beta"],
                 axis=-1, epsilon=LN_EPSILON)
        ff = dense(x, "ff1")
        gelu = g.op("Mul", [g.op("Mul", [ff, g.init(p + "half", np.array(0.5, dtype=np.float32))]),
                            g.op("Add", [g.init(p + "one", np.array(1.0, dtype=np.float32)),
                                         g.op("Erf", [g.op("Div", [ff, g.init(p + "sqrt2", np.array(
                                             math.sqrt(2.0), dtype=np.float32))])])])])
        x = g.op("LayerNormalization", [g.op("Add", [x, dense(gelu, "ff2")]), p + "ln2_gamma", p + "ln2_beta"],
                 axis=-1, epsilon=LN_EPSILON)

    if ours:
        weighted = g.op("Mul", [x, g.op("Unsqueeze", [maskf, g.init("axis2", np.array([2], dtype=np.int64))])])
        axis1 = g.init("axis1", np.array([1], dtype=np.int64))
        total = g.op("ReduceSum", [weighted, axis1], keepdims=0)
        counted = g.op("ReduceSum", [maskf, axis1], keepdims=1)
        g.nodes.append(helper.make_node("Div", [total, counted], ["embedding"]))
        outputs = [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [batch, h])]
    else:
        g.nodes.append(helper.make_node("Identity", [x], ["last_hidden_state"]))
        outputs = [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, [batch, length, h])]

    graph = helper.make_graph(g.nodes, "tiny_bert", inputs, outputs, g.inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model


def layer_norm(x, gamma, beta):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + LN_EPSILON) * gamma + beta


def erf(x):
    return np.vectorize(math.erf)(x)


def reference_vector(weights, ids, layers, heads):
    w = {k: weights[k].astype(np.float64) for k in weights.files}
    ids = np.asarray(ids, dtype=np.int64)
    n = len(ids)
    h = w["word"].shape[1]
    hd = h // heads
    x = layer_norm(w["word"][ids] + w["position"][:n] + w["type"][0], w["emb_gamma"], w["emb_beta"])
    for layer in range(layers):
        p = "l%d_" % layer

        def dense(inp, name):
            return inp @ w[p + name + "_w"] + w[p + name + "_b"]

        q = dense(x, "q").reshape(n, heads, hd).transpose(1, 0, 2)
        k = dense(x, "k").reshape(n, heads, hd).transpose(1, 0, 2)
        v = dense(x, "v").reshape(n, heads, hd).transpose(1, 0, 2)
        s = q @ k.transpose(0, 2, 1) / math.sqrt(hd)
        s = np.exp(s - s.max(-1, keepdims=True))
        s = s / s.sum(-1, keepdims=True)
        ctx = (s @ v).transpose(1, 0, 2).reshape(n, h)
        x = layer_norm(x + dense(ctx, "o"), w[p + "ln1_gamma"], w[p + "ln1_beta"])
        ff = dense(x, "ff1")
        ff = 0.5 * ff * (1 + erf(ff / math.sqrt(2)))
        x = layer_norm(x + dense(ff, "ff2"), w[p + "ln2_gamma"], w[p + "ln2_beta"])
    pooled = x.mean(0)
    norm = np.linalg.norm(pooled)
    return (pooled / norm if norm > 0 else pooled).tolist()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("model")
    m.add_argument("--out", required=True)
    m.add_argument("--form", choices=["ours", "export"], default="ours")
    m.add_argument("--fixed", action="store_true")
    m.add_argument("--hidden", type=int, default=32)
    m.add_argument("--layers", type=int, default=2)
    m.add_argument("--heads", type=int, default=4)
    m.add_argument("--intermediate", type=int, default=64)
    m.add_argument("--vocab-size", type=int, default=256)
    m.add_argument("--seed", type=int, default=7)
    r = sub.add_parser("reference")
    r.add_argument("--weights", required=True)
    r.add_argument("--ids", required=True)
    r.add_argument("--out", required=True)
    args = parser.parse_args()

    if args.command == "model":
        vocab = vocabulary(args.vocab_size)
        weights = make_weights(args, len(vocab))
        model = build_graph(args, weights)
        onnx.save(model, args.out + "/model.onnx")
        with open(args.out + "/vocab.txt", "w", encoding="utf-8") as f:
            f.write("\n".join(vocab) + "\n")
        np.savez(args.out + "/weights.npz", layers=np.array(args.layers), heads=np.array(args.heads), **weights)
    else:
        weights = np.load(args.weights)
        layers, heads = int(weights["layers"]), int(weights["heads"])
        with open(args.ids, encoding="utf-8") as f:
            lists = json.load(f)
        vectors = [reference_vector(weights, ids, layers, heads) for ids in lists]
        with open(args.out, "w", encoding="utf-8") as f:
            json.dump(vectors, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
